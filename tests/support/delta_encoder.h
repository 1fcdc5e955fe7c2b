// Test helpers over the product encoder: a bit writer for hand-made and
// invalid streams, an encoder that can force escapes, prefer long classes or
// lead with filler bits, and random series for round trips and benchmarks.
#pragma once

#include <bit>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

#include "delta/delta_code.h"
#include "delta/encoder.h"

namespace delta::testing {

using delta::ClassInReach;
using delta::Code;
using delta::EscapeCode;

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

// The class code for a step of `diff` (modulo 2^width, read as signed), or
// length 0 when no class of the width carries it.
inline Code ClassCode(std::int64_t diff, int width) { return delta::ClassCode(static_cast<std::uint64_t>(diff), width); }

// An encoded series: the bytes and, for each sample, the stream bit at which
// its code ends (exclusive), counted from the first bit written.
struct Encoded {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> code_end;
  std::size_t bit_count = 0;
};

// Encodes samples of `width` bits (8..32), the first relative to a previous
// sample of 0, with the product's shortest codes. `force_escape` makes the
// escape code carry the samples it marks; `class_first` takes the class that
// carries a step even where the escape code is shorter (so the longest
// classes of a width are written too). `lead_bits` filler bits (value 1) come
// first, for streams that start at a BitPos other than 0.
template <typename Sample>
Encoded Encode(const std::vector<Sample>& samples, int width, const std::vector<bool>& force_escape = {},
               int lead_bits = 0, bool class_first = false) {
  using U = std::make_unsigned_t<Sample>;
  BitWriter w;
  for (int i = 0; i < lead_bits; ++i) w.PutBit(1);
  Encoded out;
  U prev = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const U cur = static_cast<U>(samples[i]);
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    Code code = ShortestCode(static_cast<std::uint64_t>(prev) & mask, static_cast<std::uint64_t>(cur) & mask, width);
    if (class_first) {
      const Code by_class = delta::ClassCode(static_cast<std::uint64_t>(cur) - static_cast<std::uint64_t>(prev), width);
      if (by_class.length != 0) code = by_class;
    }
    if (i < force_escape.size() && force_escape[i]) code = EscapeCode(cur, width);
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
