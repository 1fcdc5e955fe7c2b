/* Encodes a short series and decodes it back through the linked
 * morvela_codec library, in one shot and through objects. Exits 0 when
 * everything matches, 1 otherwise (saying what differed). */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <morvela_codec.h>

/* Returns 1 so that main can report and leave in one statement. */
static int fail(const char *what, int status) {
  fprintf(stderr, "%s: %s\n", what, morvela_status_string(status));
  return 1;
}

int main(void) {
  /* encode_values takes 64-bit integers and the encoder object takes samples of the width's own
     type, so the same numbers are kept in both forms. */
  static const int64_t values[] = {171, 170, 170, 0, 255, 42};
  static const uint8_t expected[] = {171, 170, 170, 0, 255, 42};
  uint8_t frame[32];
  uint8_t samples[64];
  size_t written = 0, count = 0, length = 0, consumed = 0, tail = 0;
  morvela_decoder *decoder = NULL;
  morvela_encoder *encoder = NULL;
  int status;

  /* Comes before any coding, since the linked library may not be the one the header belongs to.
     The comma operator makes main return 1 rather than fprintf's count. */
  if (morvela_version_number() != MORVELA_CODEC_VERSION_NUMBER ||
      strcmp(morvela_version_string(), MORVELA_CODEC_VERSION_STRING) != 0)
    return fprintf(stderr, "library version %s, header %s\n", morvela_version_string(), MORVELA_CODEC_VERSION_STRING), 1;

  status = morvela_encode_values(8, values, 6, frame, sizeof frame, &written, NULL);
  if (status != MORVELA_OK) return fail("encode_values", status);
  if (written > morvela_encode_bound(8, 6)) return fprintf(stderr, "frame of %u bytes\n", (unsigned)written), 1;

  status = morvela_decode_frame(8, frame, written, samples, sizeof samples, &count, NULL, 1);
  /* Exhausted is the good result here: the input ran out while the area of 64 still had room
     beyond the 6 samples. */
  if (status != MORVELA_EXHAUSTED) return fail("decode_frame", status);
  if (count != 6 || memcmp(samples, expected, 6) != 0) return fprintf(stderr, "decode_frame: %u samples\n", (unsigned)count), 1;

  /* The same through an encoder and a decoder, one byte at a time. */
  status = morvela_encoder_create(8, &encoder);
  if (status != MORVELA_OK) return fail("encoder_create", status);
  status = morvela_encode(encoder, expected, 6, frame, sizeof frame, &consumed, &written);
  if (status != MORVELA_OK || consumed != 6) return fail("encode", status);
  /* finish writes the encoder's remaining bits right behind the bytes already in frame, so tail
     has to be added to get the full length. */
  status = morvela_encode_finish(encoder, frame + written, sizeof frame - written, &tail);
  if (status != MORVELA_OK) return fail("encode_finish", status);
  written += tail;
  morvela_encoder_free(encoder);

  status = morvela_decoder_create(8, &decoder);
  if (status != MORVELA_OK) return fail("decoder_create", status);
  count = 0;
  for (length = 0; length < written; ++length) {
    /* n goes in as the room left and comes back as the samples written, so it is set anew for each
       byte. A byte that completes no code adds 0. */
    size_t n = sizeof samples - count, one = 1;
    status = morvela_decode(decoder, samples + count, &n, frame + length, &one, NULL);
    if (status != MORVELA_EXHAUSTED) return fail("decode", status);
    count += n;
  }
  morvela_decoder_free(decoder);
  if (count != 6 || memcmp(samples, expected, 6) != 0) return fprintf(stderr, "decode: %u samples\n", (unsigned)count), 1;

  /* decoder still holds the freed pointer, so this also checks that a failed create sets it to
     NULL. */
  if (morvela_decoder_create(12, &decoder) != MORVELA_ERROR_WIDTH || decoder != NULL)
    return fprintf(stderr, "width 12 accepted\n"), 1;
  return 0;
}
