/*
 * morvela_codec.h - the reentrant delta-series codec library (morvela_codec)
 *
 * The library decodes and encodes series of integer samples compressed as
 * differences between consecutive samples, each written as a variable-length
 * prefix code into a bit stream (bytes in increasing address order, each byte
 * read from its least significant bit up). Samples are unsigned 8-bit
 * (uint8_t), signed 16-bit (int16_t) or signed 32-bit (int32_t) for the widths
 * 8, 16 and 32; they wrap around in their width.
 *
 * Objects: any number of decoders (morvela_decoder) and encoders
 * (morvela_encoder), each created and freed by its caller and holding one
 * stream. The library has no global state that changes a result: calls on
 * different objects may run on different threads at the same time; calls on
 * one object must not overlap. The one-shot functions (morvela_decode_frame,
 * morvela_encode_frame, morvela_encode_values) use no object and may run on
 * any thread at any time.
 *
 * Threads: a decoding call on several threads borrows helper threads that the
 * library keeps between calls (on Linux and other Unix systems; on Windows
 * each call starts its own). They are started by the first call that needs
 * them, sleep while no call does, block every asynchronous signal, and are
 * stopped and joined when the library is unloaded or the process exits. A
 * process forked from one that has them starts helpers of its own when it
 * first needs them.
 *
 * Results: every function that can fail returns a morvela_status: 0 or more
 * is an outcome, a negative value an error that changed nothing unless its
 * comment says otherwise. morvela_status_string names every value in words.
 * Nothing is printed or logged, no exception leaves the library, and every
 * null pointer or undersized area that the library can detect is an error
 * code. Lengths and counts are size_t: streams and series of any length.
 *
 * Ownership: the library keeps no pointer to caller memory once a call has
 * returned; every buffer and counter passed in belongs to the caller.
 *
 * Only names starting with morvela_ (functions and types) and MORVELA_
 * (macros and constants) are defined by this header and exported by the
 * library.
 */
#ifndef MORVELA_CODEC_H
#define MORVELA_CODEC_H

#include <stddef.h>
#include <stdint.h>

/* The library's version, which is also the project's; the library file's
 * major version (soname libmorvela_codec.so.1) is MORVELA_CODEC_VERSION_MAJOR. */
#define MORVELA_CODEC_VERSION_MAJOR 1
#define MORVELA_CODEC_VERSION_MINOR 1
#define MORVELA_CODEC_VERSION_PATCH 0
#define MORVELA_CODEC_VERSION_STRING "1.1.0"
/* MAJOR * 10000 + MINOR * 100 + PATCH, as morvela_version_number returns. */
#define MORVELA_CODEC_VERSION_NUMBER \
  (MORVELA_CODEC_VERSION_MAJOR * 10000 + MORVELA_CODEC_VERSION_MINOR * 100 + MORVELA_CODEC_VERSION_PATCH)

/*
 * MORVELA_CODEC_API marks the library's functions: exported when
 * MORVELA_CODEC_BUILDING is defined (the library's own build only), imported
 * from the DLL on Windows otherwise. MORVELA_CODEC_STATIC (defined by the
 * build of a module that has the library's code compiled into it, such as
 * the SQL extensions) makes them plain functions of that module, hidden from
 * its exports.
 */
#if defined(MORVELA_CODEC_STATIC)
#  if defined(__GNUC__) && __GNUC__ >= 4 && !defined(_WIN32) && !defined(__CYGWIN__)
#    define MORVELA_CODEC_API __attribute__((visibility("hidden")))
#  else
#    define MORVELA_CODEC_API
#  endif
#elif defined(_WIN32) || defined(__CYGWIN__)
#  if defined(MORVELA_CODEC_BUILDING)
#    define MORVELA_CODEC_API __declspec(dllexport)
#  else
#    define MORVELA_CODEC_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && __GNUC__ >= 4
#  define MORVELA_CODEC_API __attribute__((visibility("default")))
#else
#  define MORVELA_CODEC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version ----------------------------------------------------------- */

/* morvela_version_number() - the version of the library that is running, as
 * MORVELA_CODEC_VERSION_NUMBER gives it (10100 for 1.1.0). It may differ from
 * the header's when an application runs with a newer library of the same
 * major version. */
MORVELA_CODEC_API unsigned morvela_version_number(void);

/* morvela_version_string() - the same version as "MAJOR.MINOR.PATCH"; a
 * static string, never NULL. */
MORVELA_CODEC_API const char *morvela_version_string(void);

/* ---- Results ----------------------------------------------------------- */

typedef enum morvela_status {
  /* The outcomes of a decoding call (0 or more). */
  MORVELA_COMPLETED = 0,        /* the wanted count was decoded */
  MORVELA_OK = 0,               /* success of a function that does not decode (same value) */
  MORVELA_EXHAUSTED = 1,        /* the data ended first (for a whole frame: its normal end) */
  MORVELA_INVALID_CODE = 2,     /* stopped at an invalid code; the samples before it are kept */
  MORVELA_TRUNCATED = 3,        /* (1.1) the frame ends inside a code; the samples before it are kept */
  /* Errors (negative). */
  MORVELA_ERROR_ARGUMENT = -1,  /* a null pointer where one is needed */
  MORVELA_ERROR_WIDTH = -2,     /* a width other than 8, 16 or 32 */
  MORVELA_ERROR_MEMORY = -3,    /* an object could not be allocated */
  MORVELA_ERROR_OUTPUT_FULL = -4, /* the output area is too small */
  MORVELA_ERROR_RANGE = -5,     /* a value that the width's sample type cannot hold */
  MORVELA_ERROR_STATE = -6      /* the object cannot do this now (decoding after an invalid code) */
} morvela_status;

/* morvela_status_string() - a short English description of `status` (one of
 * the values above, or any other int: "unknown status"). A static string,
 * never NULL. */
MORVELA_CODEC_API const char *morvela_status_string(int status);

/* ---- Decoding a stream ------------------------------------------------- */

/* One stream being decoded. Opaque; created by morvela_decoder_create, freed
 * by morvela_decoder_free. */
typedef struct morvela_decoder morvela_decoder;

/* morvela_decoder_create() - a new decoder of `width` (8, 16 or 32) at the
 * start of a stream, stored in *out.
 * MORVELA_OK; MORVELA_ERROR_ARGUMENT when out is NULL; MORVELA_ERROR_WIDTH;
 * MORVELA_ERROR_MEMORY. On an error *out (when out is not NULL) is NULL. */
MORVELA_CODEC_API morvela_status morvela_decoder_create(unsigned width, morvela_decoder **out);

/* morvela_decoder_free() - frees a decoder; NULL is allowed and does nothing. */
MORVELA_CODEC_API void morvela_decoder_free(morvela_decoder *decoder);

/* morvela_decoder_reset() - starts a new stream (previous sample 0, stream
 * position 0, nothing kept from the last data, an invalid code forgotten).
 * MORVELA_OK; MORVELA_ERROR_ARGUMENT when decoder is NULL. */
MORVELA_CODEC_API morvela_status morvela_decoder_reset(morvela_decoder *decoder);

/* morvela_decoder_width() - the decoder's width (8, 16 or 32); 0 for NULL. */
MORVELA_CODEC_API unsigned morvela_decoder_width(const morvela_decoder *decoder);

/*
 * morvela_decode() - continues the stream: decodes up to *count samples from
 * the *length bytes at data into samples.
 *
 * @samples:     uint8_t, int16_t or int32_t array (width 8, 16, 32) with room
 *               for *count samples; may be NULL when *count is 0.
 * @count:       in: samples wanted; out: samples written.
 * @data:        the stream's next bytes; may be NULL when *length is 0.
 * @length:      in: bytes at data; out: as the outcome below says.
 * @invalid_bit: NULL, or where the bit offset of an invalid code is stored.
 *
 * MORVELA_COMPLETED: all *count samples were decoded (also when 0 were
 *   wanted; then nothing is read). *length = the bytes from the resume byte,
 *   the byte in which the last sample ended, to the end of data (all of data
 *   when it ended in bits kept from an earlier call). The next call
 *   of the stream passes data + (length in - length out) with *length at
 *   least that many (more when further bytes of the stream follow). The resume
 *   byte is passed again even when all of its bits were used.
 * MORVELA_EXHAUSTED: the data ended first: *count = the samples written,
 *   *length = 0. All the data was taken: the bits of a code that the data
 *   ended inside (at most 5 bytes) are kept by the decoder, so the stream goes
 *   on with the next call's data being the bytes that follow. For a whole
 *   frame this is its normal end (the rest is fewer bits than a code).
 * MORVELA_INVALID_CODE: no code was recognised within width + 5 bits:
 *   *count = the samples before it, which are kept; *length = the index in
 *   data of the byte in which the last complete sample ended (0 when that was
 *   before data). *invalid_bit = the bit offset of the invalid code in the
 *   stream, counted from the stream's first bit (since create or reset, each
 *   byte of the stream counted once); for a stream decoded in one call it is
 *   the offset from bit 0 of data[0]. The decoder then refuses to go on
 *   (MORVELA_ERROR_STATE) until morvela_decoder_reset.
 * MORVELA_ERROR_ARGUMENT: decoder, count or length is NULL, or samples is NULL
 *   with *count > 0, or data is NULL with *length > 0; nothing changed.
 * MORVELA_ERROR_STATE: the stream stopped at an invalid code before; nothing
 *   changed.
 *
 * However a stream is split into calls, the samples are the same as from one
 * call over all of its bytes, and each byte is decoded once.
 */
MORVELA_CODEC_API morvela_status morvela_decode(morvela_decoder *decoder, void *samples, size_t *count,
                                                const uint8_t *data, size_t *length, uint64_t *invalid_bit);

/* morvela_decoder_position() - stores in *bit the stream bit offset at which
 * the next code begins (counted as for an invalid code; after
 * MORVELA_INVALID_CODE, the invalid code's offset).
 * MORVELA_OK; MORVELA_ERROR_ARGUMENT when decoder or bit is NULL. */
MORVELA_CODEC_API morvela_status morvela_decoder_position(const morvela_decoder *decoder, uint64_t *bit);

/* ---- Decoding a whole frame -------------------------------------------- */

/*
 * morvela_decode_frame() - decodes a whole frame (a stream from its start,
 * previous sample 0) from the `length` bytes at data into samples, until
 * `capacity` samples or the data's end.
 *
 * @samples:  uint8_t / int16_t / int32_t array of `capacity` samples for width
 *            8 / 16 / 32; may be NULL when capacity is 0.
 * @count:    where the number of samples written is stored.
 * @invalid_bit: NULL, or where the bit offset of an invalid code from bit 0 of
 *            data[0] is stored.
 * @threads:  threads to decode one long frame with: 0 means as many as the
 *            machine has cores, 1 one thread, at most MORVELA_MAX_THREADS
 *            (larger counts run on that many). The results never depend on it.
 *
 * MORVELA_EXHAUSTED: the data ended (the normal end of a frame: what remains
 *   is fewer bits than a code); MORVELA_COMPLETED: `capacity` samples were
 *   decoded (with capacity >= morvela_decode_bound(length), only when the
 *   frame holds exactly that many; capacity 0 reads nothing);
 *   MORVELA_INVALID_CODE: stopped at an invalid code, *invalid_bit set, the
 *   samples before it written and counted. Errors: MORVELA_ERROR_ARGUMENT
 *   (count NULL, samples NULL with capacity > 0, data NULL with length > 0),
 *   MORVELA_ERROR_WIDTH; *count is then 0.
 */
MORVELA_CODEC_API morvela_status morvela_decode_frame(unsigned width, const uint8_t *data, size_t length,
                                                      void *samples, size_t capacity, size_t *count,
                                                      uint64_t *invalid_bit, unsigned threads);

/* ---- Frames and how they end (1.1) ------------------------------------- */

/*
 * A frame is a stream decoded from its first bit with previous sample 0. How
 * it ends is decided by these functions alike:
 *   MORVELA_OK         the data ends after a complete code, followed by at
 *                      most 7 bits, all 0 (the padding of its last byte);
 *   MORVELA_TRUNCATED  the data ends inside a code: 8 bits or more are left
 *                      after the last complete code, or a left bit is 1;
 *   MORVELA_INVALID_CODE  no code is recognised within width + 5 bits.
 * In every outcome the samples before the end are written and counted.
 */
typedef struct morvela_frame_result {
  int outcome;        /* MORVELA_OK, MORVELA_TRUNCATED or MORVELA_INVALID_CODE */
  size_t samples;     /* samples written (the stream's since its start, for morvela_decoder_finish) */
  uint64_t bit;       /* OK, TRUNCATED: the bit after the last complete code;
                         INVALID_CODE: the invalid code's first bit (from bit 0 of the frame) */
  uint64_t bits_left; /* OK, TRUNCATED: the bits after `bit` (padding, or the cut code); INVALID_CODE: 0 */
} morvela_frame_result;

/*
 * morvela_frame_decode() - decodes a whole frame of `width` from the `length`
 * bytes at data into samples[0..capacity), on up to `threads` threads (0:
 * one per core, up to MORVELA_MAX_THREADS; 1: the calling thread alone; the
 * results never depend on it), and tells how it ends in *result.
 *
 * Returns result->outcome (MORVELA_OK, MORVELA_TRUNCATED,
 * MORVELA_INVALID_CODE); MORVELA_ERROR_OUTPUT_FULL when `capacity` samples
 * were written and the data holds more (never with capacity >=
 * morvela_decode_bound(length)): result->samples = capacity, result->bit
 * the bit after them, result->bits_left the bits not decoded, outcome
 * MORVELA_OK. Errors (result zeroed when not NULL): MORVELA_ERROR_ARGUMENT
 * (result NULL, samples NULL with capacity > 0, data NULL with length > 0),
 * MORVELA_ERROR_WIDTH.
 */
MORVELA_CODEC_API morvela_status morvela_frame_decode(unsigned width, const uint8_t *data, size_t length,
                                                      void *samples, size_t capacity, unsigned threads,
                                                      morvela_frame_result *result);

/* The most threads any decoding function runs one call on, the calling
 * thread included; larger requests run on this many. */
#define MORVELA_MAX_THREADS 64

/* morvela_outcome_name() - the word for a frame's outcome: "ok", "truncated",
 * "invalid" for MORVELA_OK, MORVELA_TRUNCATED, MORVELA_INVALID_CODE (the
 * words every surface of the project uses); NULL for any other value. */
MORVELA_CODEC_API const char *morvela_outcome_name(int outcome);

/*
 * morvela_decoder_decode() - continues the decoder's frame with the `length`
 * bytes at data, cut anywhere from the rest of the frame (inside a code
 * too), writing up to `capacity` samples. *consumed = the bytes of data
 * taken: the next call passes the bytes from data + *consumed on, and no
 * byte is ever passed twice.
 *
 * MORVELA_EXHAUSTED: all the data was taken (*consumed = length): pass the
 *   frame's next bytes, or call morvela_decoder_finish at its end.
 * MORVELA_COMPLETED: `capacity` samples were written (capacity 0: nothing
 *   is read); call again with the bytes from data + *consumed on. Codes may
 *   wait in bytes the decoder kept: at the frame's end, call again with
 *   length 0 until MORVELA_EXHAUSTED, then morvela_decoder_finish.
 * MORVELA_INVALID_CODE: stopped at an invalid code; the samples before it
 *   are written and counted; morvela_decoder_finish reports it.
 * MORVELA_ERROR_ARGUMENT: decoder, written or consumed NULL, samples NULL
 *   with capacity > 0, data NULL with length > 0; nothing changed.
 * MORVELA_ERROR_STATE: the frame stopped at an invalid code before.
 * *written is the samples written by this call.
 */
MORVELA_CODEC_API morvela_status morvela_decoder_decode(morvela_decoder *decoder, void *samples, size_t capacity,
                                                        size_t *written, const uint8_t *data, size_t length,
                                                        size_t *consumed);

/*
 * morvela_decoder_finish() - the frame's data has ended: tells in *result how
 * it ends (result->samples counts the frame's samples since its start), then
 * starts a new frame (as morvela_decoder_reset). Returns result->outcome;
 * MORVELA_ERROR_ARGUMENT when decoder or result is NULL.
 */
MORVELA_CODEC_API morvela_status morvela_decoder_finish(morvela_decoder *decoder, morvela_frame_result *result);

/* morvela_decode_bound() - the most samples that `length` bytes can hold at
 * any width: 4 * length (the shortest code is 2 bits); SIZE_MAX when that
 * does not fit in size_t. */
MORVELA_CODEC_API size_t morvela_decode_bound(size_t length);

/* ---- Encoding ---------------------------------------------------------- */

/* One stream being encoded. Opaque; created by morvela_encoder_create, freed
 * by morvela_encoder_free. Every sample gets the shortest code that a decoder
 * of the width reads back; a frame's last byte is padded with zero bits,
 * which a decoder never takes for a code. */
typedef struct morvela_encoder morvela_encoder;

/* morvela_encoder_create() - a new encoder of `width` (8, 16 or 32) at the
 * start of a frame, stored in *out.
 * MORVELA_OK; MORVELA_ERROR_ARGUMENT when out is NULL; MORVELA_ERROR_WIDTH;
 * MORVELA_ERROR_MEMORY. On an error *out (when out is not NULL) is NULL. */
MORVELA_CODEC_API morvela_status morvela_encoder_create(unsigned width, morvela_encoder **out);

/* morvela_encoder_free() - frees an encoder; NULL is allowed and does nothing. */
MORVELA_CODEC_API void morvela_encoder_free(morvela_encoder *encoder);

/* morvela_encoder_reset() - starts a new frame, dropping any bits not yet
 * written. MORVELA_OK; MORVELA_ERROR_ARGUMENT when encoder is NULL. */
MORVELA_CODEC_API morvela_status morvela_encoder_reset(morvela_encoder *encoder);

/*
 * morvela_encode() - appends samples[0..count) (uint8_t / int16_t / int32_t
 * for width 8 / 16 / 32) to the frame, writing the whole bytes they complete
 * to out[0..capacity). Up to 7 bits stay in the encoder for the next call or
 * for morvela_encode_finish.
 *
 * MORVELA_OK: every sample was encoded; *consumed = count, *written = bytes
 *   written.
 * MORVELA_ERROR_OUTPUT_FULL: the bytes of sample *consumed did not fit; the
 *   samples before it are encoded and *written bytes written. The encoder
 *   stays whole: call again with samples + *consumed and more room.
 * MORVELA_ERROR_ARGUMENT: encoder, consumed or written is NULL, or samples is
 *   NULL with count > 0, or out is NULL with capacity > 0; nothing changed.
 */
MORVELA_CODEC_API morvela_status morvela_encode(morvela_encoder *encoder, const void *samples, size_t count,
                                                uint8_t *out, size_t capacity, size_t *consumed,
                                                size_t *written);

/* morvela_encode_finish() - ends the frame: writes the bits still held, padded
 * with zero bits, as its last byte (*written = 1, or 0 when none are held),
 * and starts a new frame (previous sample 0).
 * MORVELA_OK; MORVELA_ERROR_OUTPUT_FULL when a byte is held and capacity is 0
 * (nothing changed); MORVELA_ERROR_ARGUMENT when encoder or written is NULL
 * or out is NULL with capacity > 0. */
MORVELA_CODEC_API morvela_status morvela_encode_finish(morvela_encoder *encoder, uint8_t *out, size_t capacity,
                                                       size_t *written);

/* morvela_encode_frame() - encodes samples[0..count) (uint8_t / int16_t /
 * int32_t for width 8 / 16 / 32) as one whole frame into out[0..capacity).
 * MORVELA_OK, *written = the frame's length; MORVELA_ERROR_OUTPUT_FULL when
 * it does not fit (morvela_encode_bound always suffices), *written = 0 and
 * out's contents unspecified; MORVELA_ERROR_WIDTH; MORVELA_ERROR_ARGUMENT
 * (written NULL, samples NULL with count > 0, out NULL with capacity > 0). */
MORVELA_CODEC_API morvela_status morvela_encode_frame(unsigned width, const void *samples, size_t count,
                                                      uint8_t *out, size_t capacity, size_t *written);

/* morvela_encode_values() - encodes integers of any range as one whole frame
 * of `width`. Every value is checked first: the first one that the width's
 * sample type cannot hold (0..255 at 8, the signed 16- or 32-bit range at 16
 * or 32) gives MORVELA_ERROR_RANGE with its index in *bad_index (when not
 * NULL) and nothing written. Otherwise as morvela_encode_frame. */
MORVELA_CODEC_API morvela_status morvela_encode_values(unsigned width, const int64_t *values, size_t count,
                                                       uint8_t *out, size_t capacity, size_t *written,
                                                       size_t *bad_index);

/* morvela_encode_bound() - the most bytes that a frame of `count` samples of
 * `width` can take (every code at most width + 4 bits, plus the padding);
 * 0 for a width other than 8, 16 or 32; SIZE_MAX when it does not fit in
 * size_t. */
MORVELA_CODEC_API size_t morvela_encode_bound(unsigned width, size_t count);

#ifdef __cplusplus
}
#endif

#endif /* MORVELA_CODEC_H */
