// How a frame ends, decided once for every surface.
//
//   ok         the data ends after a complete code; what is left is at most
//              7 bits, all 0: the zero padding of the frame's last byte;
//   truncated  the data ends inside a code: 8 bits or more are left, or a
//              left bit is 1. The samples before it are kept and counted;
//   invalid    no code is recognised within width + 5 bits at `bit`.
//
// A frame is decoded from its first bit with the previous sample 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "delta/decoder_state.h"
#include "delta/stream.h"

namespace delta::frame {

enum class Outcome : std::uint8_t { Ok, Truncated, Invalid };

// The word every surface uses for an outcome: "ok", "truncated", "invalid".
constexpr const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok: return "ok";
    case Outcome::Truncated: return "truncated";
    case Outcome::Invalid: return "invalid";
  }
  return "invalid";
}

// What became of a frame.
struct Result {
  Outcome outcome;
  std::size_t samples;     // decoded and kept, before the end or the bad code
  std::uint64_t bit;       // ok, truncated: the bit after the last code; invalid: the bad code's first bit
  std::uint64_t bits_left; // ok, truncated: bits of the data from `bit` on (the padding, the cut code); invalid: 0
  bool full;               // the samples area filled up before the data's end: the rest was not decoded
                           // (outcome Ok, bits_left counts the undecoded bits)
};

// The end of a frame whose last complete code ends at `bit` of the `size`
// bytes at `data` (bit <= 8 * size): Ok for at most 7 zero bits after it,
// Truncated otherwise.
inline Outcome EndAt(const std::uint8_t* data, std::size_t size, std::uint64_t bit) {
  const std::uint64_t total = std::uint64_t{size} * 8;
  const std::uint64_t left = total - bit;
  if (left == 0) return Outcome::Ok;
  if (left >= 8) return Outcome::Truncated;
  // The left bits are the top `left` bits of the last byte (bits are read
  // from the least significant one up).
  return (data[size - 1] >> (8 - left)) == 0 ? Outcome::Ok : Outcome::Truncated;
}

// The Result of decoding the frame data[0 .. size) from its first bit into
// a capacity of at least one sample: the decoding stopped with `stopped`
// after `samples` samples, the next code (cut, invalid or not decoded) at
// `bit`. Every decoder of whole frames reports through this.
inline Result Classify(const std::uint8_t* data, std::size_t size, delta::Outcome stopped, std::size_t samples,
                       std::uint64_t bit) {
  const std::uint64_t total = std::uint64_t{size} * 8;
  switch (stopped) {
    case delta::Outcome::Invalid: return {Outcome::Invalid, samples, bit, 0, false};
    case delta::Outcome::Completed: {
      const bool more = EndAt(data, size, bit) != Outcome::Ok;
      return {Outcome::Ok, samples, bit, total - bit, more};
    }
    case delta::Outcome::Exhausted: break;
  }
  return {EndAt(data, size, bit), samples, bit, total - bit, false};
}

// Decodes the frame data[0 .. size) into up to `capacity` samples of the
// width of Sample (or `width` bits, 8..32) and classifies its end. Never
// reads past data[size - 1] nor writes past samples[capacity - 1]; a
// capacity of delta::frame::Bound(size) always holds the whole frame.
template <typename Sample>
Result DecodeFrame(const std::uint8_t* data, std::size_t size, Sample* samples, std::size_t capacity,
                   int width = 8 * static_cast<int>(sizeof(Sample))) {
  DecoderState<Sample> state{true, static_cast<std::uint8_t>(width), Sample{0}, 0};
  const std::uint64_t total = std::uint64_t{size} * 8;
  if (capacity == 0) {
    // Nothing can be kept: the frame is classified only if it holds no code.
    const Outcome end = EndAt(data, size, 0);
    return {Outcome::Ok, 0, 0, total, end != Outcome::Ok};
  }
  const DecodeResult r = DecodeResumable(state, samples, capacity, data, size);
  return Classify(data, size, r.outcome, r.samples, r.NextBit());
}

// The most samples that `size` bytes can hold at any width (the shortest
// code is 2 bits); SIZE_MAX when that does not fit in size_t.
constexpr std::size_t Bound(std::size_t size) {
  return size > SIZE_MAX / 4 ? SIZE_MAX : size * 4;
}

}  // namespace delta::frame
