// The straightforward stream decoder: reads one bit at a time and tests the
// class table after every bit. It is the exact statement of the decoding
// rules, kept as the reference that faster paths are checked against, and the
// path taken for widths that have no faster one.
#pragma once

#include <cstdint>
#include <type_traits>

#include "delta/decoder_state.h"
#include "delta/delta_code.h"

namespace delta {

// The new sample for a recognised code. `code` holds the whole code in its low
// bits; `cls` is the class number, or -1 for the escape code. Arithmetic wraps
// in the sample type's width.
template <typename Sample>
constexpr Sample ApplyCode(Sample previous, int cls, std::uint64_t code, int width) {
  using U = std::make_unsigned_t<Sample>;
  const U prev = static_cast<U>(previous);
  if (cls < 0) {
    const std::uint64_t raw = code & ((std::uint64_t{1} << width) - 1);
    return static_cast<Sample>(static_cast<U>(raw));
  }
  if (cls == 0) return previous;
  std::uint32_t step = 1;
  bool negative = (code & 1) != 0;
  if (cls >= 2) {
    negative = ((code >> (cls - 1)) & 1) != 0;
    step = BaseValue(cls) + static_cast<std::uint32_t>(code & (BaseValue(cls) - 1));
  }
  const U next = negative ? static_cast<U>(prev - step) : static_cast<U>(prev + step);
  return static_cast<Sample>(next);
}

// Decodes up to *count samples from the `*length` bytes at `data`, continuing
// the stream held in `state` (which must be set up). On return:
//   completed     -> true,  *count unchanged, *length = bytes from the resume byte on;
//   exhausted     -> true,  *count = samples written, *length = 0;
//   invalid code  -> false, *count = samples written, *length = resume byte index.
// Never reads past data[*length - 1] nor writes past samples[*count - 1].
template <typename Sample>
bool UnZipStraightforward(DecoderState<Sample>& state, Sample* samples, std::uint16_t* count,
                          const std::uint8_t* data, std::uint16_t* length) {
  const unsigned wanted = *count;
  const unsigned size = *length;
  if (wanted == 0) return true;  // completed at once: nothing read, length kept
  if (size == 0) {               // exhausted before the first bit
    *count = 0;
    *length = 0;
    return true;
  }

  const int width = state.Width;
  const int escape_length = EscapeLength(width);
  const int longest = LongestCode(width);
  unsigned byte = 0;
  unsigned bit = state.BitPos;
  unsigned resume = 0;
  unsigned produced = 0;

  while (produced < wanted) {
    std::uint64_t code = 0;
    int cls = -2;  // -2: nothing recognised yet; -1: escape code
    for (int n = 1;; ++n) {
      if (bit == 8) {
        ++byte;
        bit = 0;
        if (byte == size) {  // exhausted: a bit was needed past the last byte
          *count = static_cast<std::uint16_t>(produced);
          *length = 0;
          return true;
        }
      }
      code = (code << 1) | ((data[byte] >> bit) & 1u);
      ++bit;
      if (n == escape_length) {
        if ((code >> width) == kEscapePrefix) cls = -1;
      } else {
        const int candidate = kClassByLength[n];
        if (candidate >= 0 && ((code >> candidate) << candidate) == kClassTable[candidate].code_value)
          cls = candidate;
      }
      if (cls != -2) break;
      if (n >= longest) {  // invalid code
        *count = static_cast<std::uint16_t>(produced);
        *length = static_cast<std::uint16_t>(resume);
        return false;
      }
    }
    const Sample sample = ApplyCode(state.Previous, cls, code, width);
    samples[produced++] = sample;
    state.Previous = sample;
    state.BitPos = static_cast<std::uint8_t>(bit);
    resume = byte;
  }
  *length = static_cast<std::uint16_t>(size - resume);  // completed
  return true;
}

}  // namespace delta
