// The delta-code encoder: samples to the shortest stream a decoder of the
// same width reads back exactly.
//
// For every sample the encoder writes the shortest code that a decoder of the
// width recognises: the difference class that carries the step (the step taken
// modulo 2^W and read as signed, so 0 -> 255 at width 8 is a step of -1), or
// the escape code with the raw sample where that is shorter or where no class
// in reach carries the step (a step of 64 at width 8: 12 bits instead of 13).
// The last byte is padded with zero bits: fewer than 8 zero bits never make a
// whole code (the shortest all-zero code is 26 bits), so decoding a whole
// frame gives back exactly its samples.
//
// The encoder works for the widths 8, 16 and 32 over unsigned 8-bit, signed
// 16-bit and signed 32-bit samples. It allocates nothing, throws nothing,
// calls no platform function and never writes past the output area it is
// given.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "delta/delta_code.h"
#include "delta/detail/bits.h"

namespace delta {

// One code: its bits in the low `length` bits, first bit most significant.
struct Code {
  std::uint64_t bits;
  int length;  // 0 when no code exists (see ClassCode)
};

// True when a decoder of `width` recognises class c.
constexpr bool ClassInReach(int c, int width) {
  const int length = kClassTable[c].code_length;
  return length <= LongestCode(width) && length != EscapeLength(width);
}

// The difference-class code for a step of `step` (taken modulo 2^width and
// read as signed), or length 0 when no class that `width` reaches carries it.
constexpr Code ClassCode(std::uint64_t step, int width) {
  const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
  const std::uint64_t u = step & mask;
  const bool negative = (u >> (width - 1)) != 0;
  const std::uint64_t magnitude = negative ? ((~u + 1) & mask) : u;
  if (magnitude == 0) return {kClassTable[0].code_value, kClassTable[0].code_length};
  if (magnitude == 1) return {kClassTable[1].code_value | (negative ? 1u : 0u), kClassTable[1].code_length};
  const int c = std::bit_width(magnitude);  // 2^(c-1) <= magnitude < 2^c
  if (c >= kClassCount || !ClassInReach(c, width)) return {0, 0};
  const std::uint64_t base = std::uint64_t{1} << (c - 1);
  return {kClassTable[c].code_value | (std::uint64_t{negative} << (c - 1)) | (magnitude - base),
          kClassTable[c].code_length};
}

// The escape code carrying the raw sample bits `raw` (their low `width` bits).
constexpr Code EscapeCode(std::uint64_t raw, int width) {
  return {(kEscapePrefix << width) | (raw & ((std::uint64_t{1} << width) - 1)), EscapeLength(width)};
}

// The shortest code that takes a decoder of `width` from `previous` to
// `sample` (both as raw bit patterns of the width).
constexpr Code ShortestCode(std::uint64_t previous, std::uint64_t sample, int width) {
  const Code by_class = ClassCode(sample - previous, width);
  if (by_class.length != 0 && by_class.length < EscapeLength(width)) return by_class;
  return EscapeCode(sample, width);
}

// The most bytes that encoding `count` samples of `width` can take: every
// code is at most the escape code's W + 4 bits, plus one byte of padding.
constexpr std::size_t MaxEncodedSize(std::size_t count, int width) {
  return (count / 8) * static_cast<std::size_t>(EscapeLength(width)) +
         ((count % 8) * static_cast<std::size_t>(EscapeLength(width)) + 7) / 8;
}

// True when `value` is a sample of the width's sample type: 0..255 at width 8,
// the signed 16-bit range at 16, the signed 32-bit range at 32.
constexpr bool FitsWidth(std::int64_t value, int width) {
  if (width == 8) return value >= 0 && value <= 255;
  if (width == 16) return value >= -32768 && value <= 32767;
  if (width == 32) return value >= -2147483648LL && value <= 2147483647LL;
  return false;
}

namespace encoder_detail {

// Writes codes into a caller's output area, least significant bit first
// within each byte, keeping fewer than 8 bits of an unfinished byte.
struct BitSink {
  std::uint64_t acc;      // bits not yet written, the first in bit 0
  unsigned nacc;          // how many, 0..7 between codes
  std::uint8_t* out;
  std::size_t capacity;
  std::size_t written;

  // Appends a code; false, with nothing changed, when the whole bytes it
  // completes do not fit.
  constexpr bool Put(Code code) {
    const unsigned total = nacc + static_cast<unsigned>(code.length);  // at most 7 + 36
    if (capacity - written < total / 8) return false;
    // The code's first bit goes to the lowest free bit: reverse its bits.
    acc |= (detail::ReverseBits(code.bits) >> (64 - code.length)) << nacc;
    nacc = total;
    while (nacc >= 8) {
      out[written++] = static_cast<std::uint8_t>(acc);
      acc >>= 8;
      nacc -= 8;
    }
    return true;
  }
  // Writes the unfinished byte padded with zero bits; false when it does not fit.
  constexpr bool Pad() {
    if (nacc == 0) return true;
    if (written == capacity) return false;
    out[written++] = static_cast<std::uint8_t>(acc);
    acc = 0;
    nacc = 0;
    return true;
  }
};

}  // namespace encoder_detail

// The whole state of one encoder. All zero means "not set up".
template <typename Sample>
struct EncoderState {
  bool Initialized;
  std::uint8_t Width;
  Sample Previous;            // the last sample encoded; 0 at the start of a stream
  std::uint8_t PendingBits;   // 0..7 bits written but not yet a whole byte
  std::uint8_t Pending;       // those bits, the first one in bit 0
};

// How an encoding call ended.
enum class EncodeStatus : std::uint8_t {
  Ok,             // every sample given was encoded
  OutputFull,     // the output area has no room for the next sample's bytes
  OutOfRange,     // a value that the width cannot hold (EncodeValues only)
  NotSetUp,       // the encoder was not initialised
};

struct EncodeResult {
  EncodeStatus status;
  std::size_t samples;  // samples encoded: on OutputFull or OutOfRange, the index of the one not encoded
  std::size_t bytes;    // bytes written to the output area
};

// TDeltaEncoder: the resumable encoder of one stream. A zero-initialised
// object is an encoder that is not set up.
template <typename Sample>
class TDeltaEncoder {
  static_assert(std::is_same_v<Sample, std::uint8_t> || std::is_same_v<Sample, std::int16_t> ||
                    std::is_same_v<Sample, std::int32_t>,
                "samples are unsigned 8-bit, signed 16-bit or signed 32-bit");

 public:
  static constexpr int kWidth = 8 * static_cast<int>(sizeof(Sample));

  // Starts a new stream (Previous 0, nothing pending). Only the width of the
  // sample type is accepted; any other returns false and changes nothing.
  constexpr bool Initialization(std::uint8_t width) {
    if (width != kWidth) return false;
    State = {true, width, Sample{0}, 0, 0};
    return true;
  }

  // Appends the codes of samples[0..count) to the stream, writing the whole
  // bytes they complete to out[0..capacity). A sample whose whole bytes do not
  // fit is not encoded (OutputFull, `samples` is its index); up to 7 bits stay
  // pending for the next call or for Finish.
  constexpr EncodeResult Encode(const Sample* samples, std::size_t count, std::uint8_t* out,
                                std::size_t capacity) {
    if (!State.Initialized) return {EncodeStatus::NotSetUp, 0, 0};
    using U = std::make_unsigned_t<Sample>;
    encoder_detail::BitSink sink{State.Pending, State.PendingBits, out, capacity, 0};
    std::uint64_t previous = static_cast<U>(State.Previous);
    std::size_t i = 0;
    EncodeStatus status = EncodeStatus::Ok;
    for (; i < count; ++i) {
      const std::uint64_t sample = static_cast<U>(samples[i]);
      if (!sink.Put(ShortestCode(previous, sample, kWidth))) {
        status = EncodeStatus::OutputFull;
        break;
      }
      previous = sample;
    }
    State.Pending = static_cast<std::uint8_t>(sink.acc);
    State.PendingBits = static_cast<std::uint8_t>(sink.nacc);
    State.Previous = static_cast<Sample>(static_cast<U>(previous));
    return {status, i, sink.written};
  }

  // Ends the frame: writes the pending bits padded with zero bits as its last
  // byte (nothing when no bit is pending) and starts a new frame (Previous 0),
  // since a decoder would read the padding as the start of the next code.
  // Returns the bytes written (0 or 1); with bits pending and capacity 0 it
  // writes nothing and the frame stays open.
  constexpr std::size_t Finish(std::uint8_t* out, std::size_t capacity) {
    if (!State.Initialized) return 0;
    std::size_t written = 0;
    if (State.PendingBits != 0) {
      if (capacity == 0) return 0;
      out[0] = State.Pending;
      written = 1;
    }
    State = {true, State.Width, Sample{0}, 0, 0};
    return written;
  }

  // Clears the encoder back to "not set up". False when it was not set up.
  constexpr bool Finalization() {
    if (!State.Initialized) return false;
    State = {};
    return true;
  }

  EncoderState<Sample> State{};
};

// Encodes a whole frame: samples[0..count) from Previous 0, padded to a whole
// byte. On Ok, `bytes` is the frame's length; on OutputFull nothing useful is
// in `out` (MaxEncodedSize gives a capacity that always suffices).
template <typename Sample>
constexpr EncodeResult EncodeFrame(const Sample* samples, std::size_t count, std::uint8_t* out, std::size_t capacity) {
  TDeltaEncoder<Sample> encoder;
  encoder.Initialization(TDeltaEncoder<Sample>::kWidth);
  EncodeResult r = encoder.Encode(samples, count, out, capacity);
  if (r.status != EncodeStatus::Ok) return r;
  if (encoder.State.PendingBits != 0) {
    if (r.bytes == capacity) return {EncodeStatus::OutputFull, count, r.bytes};
    r.bytes += encoder.Finish(out + r.bytes, capacity - r.bytes);
  }
  return r;
}

// Encodes a whole frame from integers of any range at width 8, 16 or 32,
// refusing the first value the width cannot hold (OutOfRange, `samples` is its
// index, nothing is written). Values are checked before anything is written.
constexpr EncodeResult EncodeValues(const std::int64_t* values, std::size_t count, int width, std::uint8_t* out,
                                    std::size_t capacity) {
  if (width != 8 && width != 16 && width != 32) return {EncodeStatus::NotSetUp, 0, 0};
  for (std::size_t i = 0; i < count; ++i)
    if (!FitsWidth(values[i], width)) return {EncodeStatus::OutOfRange, i, 0};
  // The raw bit patterns of the width serve every sample type.
  const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
  encoder_detail::BitSink sink{0, 0, out, capacity, 0};
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t sample = static_cast<std::uint64_t>(values[i]) & mask;
    if (!sink.Put(ShortestCode(previous, sample, width))) return {EncodeStatus::OutputFull, i, sink.written};
    previous = sample;
  }
  if (!sink.Pad()) return {EncodeStatus::OutputFull, count, sink.written};
  return {EncodeStatus::Ok, count, sink.written};
}

}  // namespace delta
