/*
 * Morvela.h - the public interface of the Morvela delta-series decoder library
 *
 * Morvela decodes series of integer measurements that were compressed as
 * differences between consecutive samples, each written as a variable-length
 * prefix code into a bit stream (bytes read in increasing address order, each
 * byte from its least significant bit up).
 *
 * The library exports exactly three functions, under these plain names:
 *
 *     bFMorvelaInitialization   choose the sample width, start a stream
 *     bFMorvelaUnZip            decode bytes of the stream into samples
 *     bFMorvelaFinalization     release the width (optional)
 *
 * A host either links the library, or loads it at run time and resolves the
 * three names itself through the function-pointer types declared at the end of
 * this header. Either way it needs nothing but this header.
 *
 * Results: every function returns one byte, 1 for true and 0 for false, and
 * never any other value. Nothing else reports a failure: no exception leaves
 * the library, no message is shown, no log is written.
 *
 * Ownership: the library allocates nothing for the caller and keeps no pointer
 * to caller memory once a call has returned. Every buffer and counter passed
 * in belongs to the caller.
 *
 * One decoder per process: behind the three functions stands a single
 * decoder shared by every caller and every thread of the process. It is not
 * guarded. Calls into the library must never overlap in time, and a stream
 * (from bFMorvelaInitialization to its last bFMorvelaUnZip) must not be
 * interleaved with another caller's calls. Calls may come from any thread as
 * long as they are serialised.
 *
 * Lifetime: each load of the library starts with no width selected. Unloading
 * without bFMorvelaFinalization is allowed; the decoder ends with the library.
 */
#ifndef MORVELA_H
#define MORVELA_H

#include <stdint.h>

/*
 * MORVELA_CALL: the calling convention of the three functions and of the
 * function-pointer types. __stdcall on 32-bit Windows, the platform's default
 * everywhere else. The library and every host are built with this one
 * declaration, so they always agree.
 */
#if defined(_WIN32) && !defined(_WIN64)
#  define MORVELA_CALL __stdcall
#else
#  define MORVELA_CALL
#endif

/*
 * MORVELA_API: marks the three functions as exported by the library (when
 * MORVELA_BUILDING_LIBRARY is defined, which only the library's own build
 * does) or imported from it (in hosts).
 */
#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(MORVELA_BUILDING_LIBRARY)
#    define MORVELA_API __declspec(dllexport)
#  else
#    define MORVELA_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && __GNUC__ >= 4
#  define MORVELA_API __attribute__((visibility("default")))
#else
#  define MORVELA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * bFMorvelaInitialization() - select the sample width and start a new stream.
 *
 * @width: the sample width in bits: 8, 16 or 32.
 *
 * With 8, 16 or 32 the decoder of that width is reset to the start of a
 * stream (previous sample 0, first bit of the next data) and becomes the
 * active one, whatever width was active before, including the same one.
 * Returns 1.
 *
 * Any other value (0, 12, 24, 64, ...) returns 0 and changes nothing: a width
 * that was active stays active, its stream exactly where it was.
 *
 * Call it before the first bFMorvelaUnZip of every independent stream.
 */
MORVELA_API uint8_t MORVELA_CALL bFMorvelaInitialization(uint8_t width);

/*
 * bFMorvelaUnZip() - decode samples of the current stream.
 *
 * @samples: the caller's array that receives the samples. Its element type
 *           follows the active width: uint8_t for 8, int16_t for 16, int32_t
 *           for 32. It must have room for *count elements of that type.
 * @count:   in: the number of samples wanted (0 to 65535);
 *           out: the number of samples written.
 * @data:    the caller's stream bytes, only read; at least *length of them.
 * @length:  in: the number of bytes at data (0 to 65535);
 *           out: depends on the outcome, see below.
 *
 * Decoding stops at the first of three outcomes:
 *
 *   completed:  all *count samples decoded (also when 0 were wanted).
 *               Returns 1; *count unchanged; *length = the number of bytes
 *               left from the byte in which the last sample ended (that byte
 *               counted even if fully used; unchanged when 0 were wanted).
 *   exhausted:  the bytes ran out first. Returns 1; *count = samples
 *               written; *length = 0.
 *   invalid:    a bit pattern that is no code of the width. Returns 0;
 *               *count = samples written; *length = index of the byte in
 *               which the last decoded sample ended (0 if none).
 *
 * The samples written are valid in every outcome. A code cut off by the end
 * of the data is never stored.
 *
 * To continue a stream after a completed call, call again with data advanced
 * by (length passed in - length returned) and the length returned, or more if
 * further bytes of the stream follow in the caller's buffer; the decoder
 * remembers the bit at which to go on. After an exhausted or invalid outcome
 * the stream cannot be resumed; start a new one with bFMorvelaInitialization.
 *
 * With no width selected (never initialised, or finalised since) it returns 0
 * and neither reads nor writes through any of the four pointers.
 *
 * No pointer is checked: passing null or too small a buffer is undefined
 * behaviour.
 */
MORVELA_API uint8_t MORVELA_CALL bFMorvelaUnZip(void *samples, uint16_t *count, const uint8_t *data,
                                                uint16_t *length);

/*
 * bFMorvelaFinalization() - release the selected width.
 *
 * Clears the active decoder and leaves no width selected; returns 1. With no
 * width selected it returns 0 and changes nothing. Optional: the library holds
 * nothing that needs releasing before it is unloaded.
 */
MORVELA_API uint8_t MORVELA_CALL bFMorvelaFinalization(void);

/*
 * The types of the three functions, for hosts that load the library at run
 * time and resolve the names "bFMorvelaInitialization", "bFMorvelaUnZip" and
 * "bFMorvelaFinalization" themselves.
 */
typedef uint8_t (MORVELA_CALL *MorvelaInitializationFn)(uint8_t width);
typedef uint8_t (MORVELA_CALL *MorvelaUnZipFn)(void *samples, uint16_t *count, const uint8_t *data,
                                               uint16_t *length);
typedef uint8_t (MORVELA_CALL *MorvelaFinalizationFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* MORVELA_H */
