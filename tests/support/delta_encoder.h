// A writer of the delta code, for tests, benchmarks and fuzzing only: the
// product decodes and never encodes.
#pragma once

#include <bit>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

#include "delta/delta_code.h"

namespace delta::testing {

// Appends bits to a byte stream in the format's order: codes most significant
// bit first, bytes filled from bit 0 upwards.
class BitWriter {
 public:
  void Put(std::uint64_t code, int bits) {
    for (int i = bits - 1; i >= 0; --i) PutBit(static_cast<unsigned>((code >> i) & 1u));
  }
  void PutBit(unsigned bit) {
    if (bit_count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (bit << (bit_count_ % 8)));
    ++bit_count_;
  }
  std::size_t bit_count() const { return bit_count_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t bit_count_ = 0;
};

// True when a decoder of `width` recognises class c.
constexpr bool ClassInReach(int c, int width) {
  const int length = kClassTable[c].code_length;
  return length <= LongestCode(width) && length != EscapeLength(width);
}

// The code for a step of `diff` (taken modulo 2^width, read as signed) with its
// length, or length 0 when no class of the width carries it.
struct Code {
  std::uint64_t bits;
  int length;
};
inline Code ClassCode(std::int64_t diff, int width) {
  const std::uint64_t modulus_mask = (width == 64) ? ~0ull : ((std::uint64_t{1} << width) - 1);
  std::uint64_t u = static_cast<std::uint64_t>(diff) & modulus_mask;
  std::int64_t d = static_cast<std::int64_t>(u);
  if (u >> (width - 1)) d -= static_cast<std::int64_t>(std::uint64_t{1} << width);  // signed reading
  const bool negative = d < 0;
  const std::uint64_t m = static_cast<std::uint64_t>(negative ? -d : d);
  if (m == 0) return {kClassTable[0].code_value, 2};
  if (m == 1) return {kClassTable[1].code_value | (negative ? 1u : 0u), 3};
  const int c = std::bit_width(m);
  if (c >= kClassCount || !ClassInReach(c, width)) return {0, 0};
  const std::uint64_t base = std::uint64_t{1} << (c - 1);
  return {kClassTable[c].code_value | (std::uint64_t{negative} << (c - 1)) | (m - base), kClassTable[c].code_length};
}
inline Code EscapeCode(std::uint64_t raw, int width) {
  return {(kEscapePrefix << width) | (raw & ((std::uint64_t{1} << width) - 1)), EscapeLength(width)};
}

// An encoded series: the bytes and, for each sample, the stream bit at which
// its code ends (exclusive), counted from the first bit written.
struct Encoded {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> code_end;
  std::size_t bit_count = 0;
};

// Encodes samples of `width` bits, the first relative to a previous sample of
// 0. Each step takes the class that carries it, or the escape code when none
// does or when `force_escape` says so for that sample. `lead_bits` filler bits
// (value 1) come first, for streams that start at a BitPos other than 0.
template <typename Sample>
Encoded Encode(const std::vector<Sample>& samples, int width, const std::vector<bool>& force_escape = {},
               int lead_bits = 0) {
  using U = std::make_unsigned_t<Sample>;
  BitWriter w;
  for (int i = 0; i < lead_bits; ++i) w.PutBit(1);
  Encoded out;
  U prev = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const U cur = static_cast<U>(samples[i]);
    const std::int64_t diff = static_cast<std::int64_t>(static_cast<std::uint64_t>(cur) - static_cast<std::uint64_t>(prev));
    Code code = ClassCode(diff, width);
    if (code.length == 0 || (i < force_escape.size() && force_escape[i])) code = EscapeCode(cur, width);
    w.Put(code.bits, code.length);
    out.code_end.push_back(w.bit_count() - static_cast<std::size_t>(lead_bits));
    prev = cur;
  }
  out.bytes = w.bytes();
  out.bit_count = w.bit_count();
  return out;
}

// Random series of a given character, for round trips and benchmarks.
enum class SeriesKind { Quiet, Noisy, Mixed, Wild };

template <typename Sample>
std::vector<Sample> MakeSeries(SeriesKind kind, std::size_t n, std::uint32_t seed, int width) {
  using U = std::make_unsigned_t<Sample>;
  std::mt19937 rng(seed);
  std::vector<Sample> out;
  out.reserve(n);
  U value = 0;
  const double typical = width == 8 ? 10.0 : 20.0;
  auto step_quiet = [&] {
    const unsigned r = rng() % 100;
    // About 2.75 bits a sample: a quarter unchanged, most of the rest one step.
    return r < 25 ? 0 : (r < 62 ? 1 : (r < 99 ? -1 : static_cast<int>(rng() % 7) - 3));
  };
  auto step_noisy = [&] {
    std::normal_distribution<double> dist(0.0, typical);
    return static_cast<std::int64_t>(dist(rng));
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t step = 0;
    switch (kind) {
      case SeriesKind::Quiet: step = step_quiet(); break;
      case SeriesKind::Noisy: step = step_noisy(); break;
      case SeriesKind::Wild: step = static_cast<std::int64_t>(rng()); break;
      case SeriesKind::Mixed: {
        const std::size_t phase = (i / 256 + seed) % 4;
        if (phase == 0 || phase == 1) step = step_quiet();
        else if (phase == 2) step = step_noisy();
        else step = (rng() % 16 == 0) ? static_cast<std::int64_t>(rng()) : step_noisy() * 50;
        break;
      }
    }
    value = static_cast<U>(value + static_cast<U>(step));
    out.push_back(static_cast<Sample>(value));
  }
  return out;
}

}  // namespace delta::testing
