// Reads one code at any bit offset of a stream and tells what it is: the
// ground for inspecting a frame code by code. It follows the decoding rules
// exactly (the same recognition as the stream decoder at the same width).
#pragma once

#include <cstddef>
#include <cstdint>

#include "delta/delta_code.h"

namespace delta {

enum class CodeKind : std::uint8_t {
  Class,      // a difference class in reach of the width
  Escape,     // the escape code: a raw sample
  Invalid,    // W + 5 bits read without a recognised code
  Truncated,  // the data ended before the code was decided
};

struct CodeInfo {
  CodeKind kind;
  int cls;              // Class: its number; Invalid: the class whose prefix the bits begin with
                        // (beyond the width's reach); -1 otherwise
  unsigned length;      // bits read: the code's length, W + 5 when invalid, the bits left when truncated
  std::uint64_t bits;   // those bits, the first one most significant
  std::int64_t step;    // Class: the signed step it carries (0 otherwise)
  std::uint64_t raw;    // Escape: the raw sample bits (0 otherwise)
};

// The prefix (class or escape) that the bits begin with, from the complete
// prefix code of the format: the class number, or -1 for the escape prefix,
// or -2 when `n` bits are too few to tell. `bits` holds `n` bits, first most
// significant.
constexpr int PrefixOf(std::uint64_t bits, unsigned n) {
  for (unsigned len = 1; len <= n && len <= 11; ++len) {
    const std::uint64_t head = bits >> (n - len);
    if (len == kEscapePrefixBits && head == kEscapePrefix) return -1;
    for (int c = 0; c < kClassCount; ++c) {
      const unsigned prefix_len = kClassTable[c].code_length - static_cast<unsigned>(c);
      if (prefix_len == len && (kClassTable[c].code_value >> c) == head) return c;
    }
  }
  return -2;
}

// The code at stream bit `bit` of data[0..size) for a decoder of `width`
// (8..32). Bits are taken least significant first within each byte.
constexpr CodeInfo ReadCode(const std::uint8_t* data, std::size_t size, std::size_t bit, int width) {
  const std::size_t end = size * 8;
  std::uint64_t code = 0;
  for (unsigned n = 1;; ++n) {
    if (bit + n > end) {
      const unsigned have = n - 1;
      return {CodeKind::Truncated, -1, have, code, 0, 0};
    }
    const std::size_t at = bit + n - 1;
    code = (code << 1) | ((data[at >> 3] >> (at & 7)) & 1u);
    if (static_cast<int>(n) == EscapeLength(width)) {
      if ((code >> width) == kEscapePrefix)
        return {CodeKind::Escape, -1, n, code, 0, code & ((std::uint64_t{1} << width) - 1)};
    } else {
      const int c = kClassByLength[n];
      if (c >= 0 && ((code >> c) << c) == kClassTable[c].code_value) {
        std::int64_t step = 0;
        if (c == 1) {
          step = (code & 1) ? -1 : 1;
        } else if (c >= 2) {
          const std::int64_t magnitude = static_cast<std::int64_t>(BaseValue(c) + (code & (BaseValue(c) - 1)));
          step = ((code >> (c - 1)) & 1) ? -magnitude : magnitude;
        }
        return {CodeKind::Class, c, n, code, step, 0};
      }
    }
    if (static_cast<int>(n) >= LongestCode(width)) return {CodeKind::Invalid, PrefixOf(code, n), n, code, 0, 0};
  }
}

}  // namespace delta
