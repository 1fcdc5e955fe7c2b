/*
 * frame_walk.h - one frame decoded through the reentrant library's contract,
 * handed to the caller piece by piece as 32-bit integers. Shared by the
 * SQLite extension (C++) and the PostgreSQL extension (C).
 *
 * A frame of up to FRAME_WALK_PIECE bytes is decoded by one call of
 * morvela_frame_decode. A longer one goes through a stream decoder, in
 * pieces of FRAME_WALK_PIECE bytes: the caller's memory then stays bounded
 * whatever the frame's length, and `between` runs after every piece (the
 * PostgreSQL extension checks for a cancelled query there). Either way the
 * outcome, samples, bit and bits left are the library's own.
 *
 * Every sample type fits a 32-bit integer: 8-bit samples are 0..255, 16- and
 * 32-bit samples are signed.
 */
#ifndef MORVELA_SQL_FRAME_WALK_H
#define MORVELA_SQL_FRAME_WALK_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "morvela_codec.h"

/* The bytes decoded at a time in a long frame. */
#define FRAME_WALK_PIECE ((size_t)64 * 1024)

/* Receives samples[0..count); returns 0 to go on, anything else to stop the
 * walk with that value. */
typedef int (*frame_walk_sink)(void *context, const int32_t *samples, size_t count);

/* The scratch area a frame of `length` bytes needs, in 32-bit entries. */
static inline size_t frame_walk_capacity(size_t length) {
  return morvela_decode_bound(length < FRAME_WALK_PIECE ? length : FRAME_WALK_PIECE);
}

/* True when a frame of `length` bytes is decoded through a stream decoder,
 * which the caller creates (morvela_decoder_create of the width). */
static inline int frame_walk_needs_decoder(size_t length) { return length > FRAME_WALK_PIECE; }

/* Widens count samples of `width` held at the start of area into its 32-bit
 * entries, in place: from the last one down, so that no sample is
 * overwritten before it is read. */
static inline void frame_walk_widen(unsigned width, int32_t *area, size_t count) {
  unsigned char *bytes = (unsigned char *)area;
  size_t i = count;
  if (width == 8) {
    while (i-- > 0) {
      const int32_t v = bytes[i];
      memcpy(bytes + 4 * i, &v, sizeof v);
    }
  } else if (width == 16) {
    while (i-- > 0) {
      int16_t s;
      int32_t v;
      memcpy(&s, bytes + 2 * i, sizeof s);
      v = s;
      memcpy(bytes + 4 * i, &v, sizeof v);
    }
  }
}

/*
 * frame_walk() - decodes the frame data[0..length) of `width` (8, 16, 32),
 * passing its samples to sink in order, and fills *result as
 * morvela_frame_decode does (outcome, samples, bit, bits_left).
 *
 * scratch holds frame_walk_capacity(length) entries; decoder is a stream
 * decoder of the width when frame_walk_needs_decoder(length), else NULL;
 * between (may be NULL) runs after each piece of a long frame.
 *
 * Returns 0, what sink returned to stop, or a negative morvela_status (an
 * error of the library: a width other than 8, 16, 32, a missing decoder).
 */
static inline int frame_walk(unsigned width, const uint8_t *data, size_t length, int32_t *scratch,
                             morvela_decoder *decoder, frame_walk_sink sink, void (*between)(void *),
                             void *context, morvela_frame_result *result) {
  const size_t capacity = frame_walk_capacity(length);
  size_t offset = 0;
  int stop;
  memset(result, 0, sizeof *result);
  if (!frame_walk_needs_decoder(length)) {
    const int status = morvela_frame_decode(width, data, length, scratch, capacity, 1, result);
    if (status < 0) return status;
    frame_walk_widen(width, scratch, result->samples);
    return result->samples == 0 ? 0 : sink(context, scratch, result->samples);
  }
  if (decoder == NULL || morvela_decoder_width(decoder) != width) return MORVELA_ERROR_ARGUMENT;
  for (;;) {
    const size_t rest = length - offset;
    const size_t piece = rest < FRAME_WALK_PIECE ? rest : FRAME_WALK_PIECE;
    size_t written = 0, consumed = 0;
    const int status =
        morvela_decoder_decode(decoder, scratch, capacity, &written, data + offset, piece, &consumed);
    if (status < 0) return status;
    offset += consumed;
    frame_walk_widen(width, scratch, written);
    if (written != 0 && (stop = sink(context, scratch, written)) != 0) {
      morvela_decoder_reset(decoder);
      return stop;
    }
    /* The frame's end: every byte taken and no sample waiting in the bytes
     * the decoder kept (or an invalid code). After a full scratch area the
     * decoder is called again, with no new byte once all are passed. */
    if (status == MORVELA_INVALID_CODE || (status == MORVELA_EXHAUSTED && offset == length)) break;
    if (between != NULL) between(context);
  }
  morvela_decoder_finish(decoder, result);
  return 0;
}

#endif /* MORVELA_SQL_FRAME_WALK_H */
