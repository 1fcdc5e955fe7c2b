// Helpers for the tests that hold one decoder to another: input placed right
// before an unreadable page, output arrays pre-filled with sentinels, and the
// comparison of two whole outcomes (result, both counters, the whole samples
// array including the part past the returned count, the state).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "delta/decoder_state.h"
#include "delta/straightforward.h"
#include "delta/stream.h"

#if __has_include(<sys/mman.h>)
#include "guarded_buffer.h"
#define DELTA_TEST_GUARD_PAGE 1
#endif

namespace delta::testing {

// A copy of `size` bytes (at most kCapacity) that ends where the readable
// memory ends, where the platform has guard pages (elsewhere an ordinary
// buffer), so that a read past the end stops the test. Each call reuses the
// buffer: the previous copy is gone.
template <std::size_t kCapacity>
const std::uint8_t* Place(const std::uint8_t* bytes, std::size_t size) {
#ifdef DELTA_TEST_GUARD_PAGE
  static GuardedBuffer buffer(kCapacity, GuardedBuffer::Access::ReadOnly);
  return buffer.CopyToTail(bytes, size);
#else
  static std::vector<std::uint8_t> buffer(kCapacity);
  std::uint8_t* at = buffer.data() + buffer.size() - size;
  if (size != 0) std::memcpy(at, bytes, size);
  return at;
#endif
}

// `n` samples of a recognisable pattern, to show what a decoder wrote.
template <typename Sample>
std::vector<Sample> Sentinels(std::size_t n) {
  std::vector<Sample> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<Sample>(0x5A ^ (i * 37));
  return v;
}

// A decoder state ready to decode at `width`, `bit_pos` bits into the first byte.
template <typename Sample>
DecoderState<Sample> Start(int width, unsigned bit_pos, Sample previous = Sample{0}) {
  return {true, static_cast<std::uint8_t>(width), previous, static_cast<std::uint8_t>(bit_pos)};
}

// Random bytes of several characters: 0 uniform, 1 mostly ones (short codes,
// long runs of class 0), 2 mostly zeros (long codes and invalid codes).
inline std::vector<std::uint8_t> RandomBytes(std::mt19937& rng, std::size_t n, int character) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) {
    const auto r = static_cast<std::uint8_t>(rng());
    const auto s = static_cast<std::uint8_t>(rng());
    b = character == 0 ? r : character == 1 ? static_cast<std::uint8_t>(r | s) : static_cast<std::uint8_t>(r & s);
  }
  return v;
}

// An escape mark for each of `n` samples, about one in `one_in` set.
inline std::vector<bool> SomeEscapes(std::size_t n, std::mt19937& rng, unsigned one_in) {
  std::vector<bool> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = rng() % one_in == 0;
  return v;
}

// Everything one decoding call leaves behind; Counter is the decoder's
// counter type.
template <typename Sample, typename Counter>
struct Outcome {
  bool result;
  Counter count;
  Counter length;
  std::vector<Sample> samples;
  DecoderState<Sample> state;
};

// Expects `got` to be `ref` in every part; `describe()` returns a
// ::testing::Message naming the case.
template <typename Sample, typename Counter, typename Describe>
void ExpectSameOutcome(const Outcome<Sample, Counter>& got, const Outcome<Sample, Counter>& ref, Describe describe) {
  EXPECT_EQ(got.result, ref.result) << describe();
  EXPECT_EQ(got.count, ref.count) << describe();
  EXPECT_EQ(got.length, ref.length) << describe();
  EXPECT_EQ(got.state.Previous, ref.state.Previous) << describe();
  EXPECT_EQ(got.state.BitPos, ref.state.BitPos) << describe();
  EXPECT_EQ(got.state.Width, ref.state.Width) << describe();
  EXPECT_EQ(got.state.Initialized, ref.state.Initialized) << describe();
  if (got.samples != ref.samples) {
    const auto diff = std::mismatch(got.samples.begin(), got.samples.end(), ref.samples.begin());
    ADD_FAILURE() << describe() << ": samples differ first at index " << (diff.first - got.samples.begin())
                  << " (returned count " << ref.count << ")";
  }
}

// The reference: the bit-by-bit decoder where the counters fit in 16 bits,
// delta::Decode (itself held to the bit-by-bit decoder) beyond.
template <typename Sample>
Outcome<Sample, std::size_t> Reference(const DecoderState<Sample>& from, const std::uint8_t* data, std::size_t size, std::size_t wanted,
                          std::size_t room) {
  Outcome<Sample, std::size_t> out{false, wanted, size, Sentinels<Sample>(room), from};
  if (wanted <= 65535 && size <= 65535) {
    std::uint16_t count = static_cast<std::uint16_t>(wanted);
    std::uint16_t length = static_cast<std::uint16_t>(size);
    out.result = delta::UnZipStraightforward(out.state, out.samples.data(), &count, data, &length);
    out.count = count;
    out.length = length;
  } else {
    out.result = delta::Decode(out.state, out.samples.data(), &out.count, data, &out.length);
  }
  return out;
}

}  // namespace delta::testing
