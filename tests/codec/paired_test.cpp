// The fast decoder's two cursors against the bit-by-bit decoder: every
// outcome (result, both counters, the whole samples array including the part
// past the returned count, Previous, BitPos) must be identical. Segments are
// made tiny here (a few bytes) as well as of real size, so that every way of
// stitching is taken: synchronisation found at once, late, never, at the
// very end of a segment, across escape codes, across an invalid code (true,
// or met by the second cursor before it synchronises), and a wanted count
// that ends inside a segment.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "decoder_comparison.h"
#include "delta/fast.h"
#include "delta_encoder.h"

namespace {

using delta::DecoderState;
using delta::fast::Pairing;
using namespace delta::testing;  // the encoder, the series and the comparison helpers

constexpr std::size_t kInputCapacity = 1 << 17;

// delta::Decode with the pairing given.
template <typename Sample>
bool DecodePaired(DecoderState<Sample>& state, Sample* samples, std::size_t* count, const std::uint8_t* data,
                  std::size_t* length, const Pairing& pairing) {
  if (*count == 0) return true;
  const std::size_t size = *length;
  const auto r = delta::fast::DecodeBits(state.Width, state.Previous, state.BitPos, samples, *count, data, size, 0,
                                         pairing);
  return delta::fast::Report(state, r, count, length, size);
}

template <typename Sample>
void Check(const DecoderState<Sample>& from, const std::vector<std::uint8_t>& bytes, std::size_t size,
           std::size_t wanted, const Pairing& pairing) {
  const std::uint8_t* data = Place<kInputCapacity>(bytes.data(), size);
  constexpr std::size_t kPast = 40;
  const auto ref = Reference(from, data, size, wanted, wanted + kPast);
  Outcome<Sample, std::size_t> got{false, wanted, size, Sentinels<Sample>(wanted + kPast), from};
  got.result = DecodePaired(got.state, got.samples.data(), &got.count, data, &got.length, pairing);
  ExpectSameOutcome(got, ref, [&] {
    return ::testing::Message() << "width " << int{from.Width} << " BitPos " << int{from.BitPos} << " size " << size
                                << " wanted " << wanted << " segment " << pairing.segment_bytes << " least "
                                << pairing.min_segment_bytes;
  });
}

template <typename Sample>
class Paired : public ::testing::Test {};
using SampleTypes = ::testing::Types<std::uint8_t, std::int16_t, std::int32_t>;
TYPED_TEST_SUITE(Paired, SampleTypes);

constexpr SeriesKind kKinds[] = {SeriesKind::Quiet, SeriesKind::Noisy, SeriesKind::Mixed, SeriesKind::Wild};

// Tiny segments (the second cursor finds no boundary, or finds it at the
// segment's end), middling ones, and the decoder's own.
constexpr Pairing kPairings[] = {{1, 1}, {3, 1}, {9, 2}, {16, 16}, {40, 8}, {64, 1}, {200, 50}, {Pairing{}}};

// Encoded series (escape codes now and then, or often), whole and cut at
// random places, with wanted counts that end before, inside and after the data.
TYPED_TEST(Paired, EncodedSeries) {
  using Sample = TypeParam;
  std::mt19937 rng(31);
  for (int width : {8, 13, 16, 27, 32}) {
    for (SeriesKind kind : kKinds) {
      for (unsigned escapes : {100000u, 40u, 3u}) {
        const auto series = MakeSeries<Sample>(kind, 6000, static_cast<std::uint32_t>(width * 5 + escapes), width);
        const unsigned lead = rng() % 8;
        const Encoded enc = Encode(series, width, SomeEscapes(series.size(), rng, escapes), static_cast<int>(lead),
                                   rng() % 2 == 1);
        for (const Pairing& pairing : kPairings) {
          const std::size_t n = series.size();
          for (std::size_t wanted : {n, n + 1, n / 2 + rng() % 50, std::size_t{1}, n * 3})
            Check(Start<Sample>(width, lead, static_cast<Sample>(rng())), enc.bytes, enc.bytes.size(), wanted, pairing);
          const std::size_t cut = rng() % (enc.bytes.size() + 1);
          Check(Start<Sample>(width, lead), enc.bytes, cut, n, pairing);
        }
      }
    }
  }
}

// Runs of 1 to 23 short codes, each ended by a long code (an escape code or
// a class 7 code, by turns), so that a run of short groups ends at each
// lookup of a window and at every bit offset, with the long code after it
// read by either cursor; then the same with an invalid code in place of one
// long code after another (widths 8 and 16, which have no class 17).
TYPED_TEST(Paired, ShortRunsEndedByLongCodes) {
  using Sample = TypeParam;
  std::mt19937 rng(33);
  for (int width : {8, 16, 32}) {
    if (width > static_cast<int>(sizeof(Sample) * 8)) continue;
    std::vector<Sample> series;
    std::vector<bool> escape;
    std::vector<std::size_t> long_codes;  // indexes of the samples that end a run
    Sample value{0};
    auto add = [&](std::int64_t step, bool is_escape) {
      value = static_cast<Sample>(value + static_cast<Sample>(step));
      series.push_back(value);
      escape.push_back(is_escape);
    };
    for (int run = 1; series.size() < 3000; run = run % 23 + 1) {
      for (int i = 0; i < run; ++i) add(static_cast<int>(rng() % 5) - 2, false);
      long_codes.push_back(series.size());
      const std::int64_t wide = 64 + rng() % 64;  // class 7 (13 bits) when not escaped
      add(rng() % 2 == 1 ? wide : -wide, long_codes.size() % 2 == 1);
    }
    // class_first: a class 7 code even where the escape code is shorter (width 8).
    const Encoded enc = Encode(series, width, escape, 0, true);
    const std::size_t n = series.size();
    for (const Pairing& pairing : kPairings)
      for (std::size_t wanted : {n, n - 1, n / 3})
        Check(Start<Sample>(width, 0), enc.bytes, enc.bytes.size(), wanted, pairing);
    if (width > 16) continue;
    for (std::size_t k = 0; k < long_codes.size(); k += 3) {
      // Width + 5 zero bits where the long code begins: no code of these widths.
      std::vector<std::uint8_t> bytes = enc.bytes;
      const std::size_t bit = enc.code_end[long_codes[k] - 1];
      for (std::size_t i = 0; i < static_cast<std::size_t>(width) + 5; ++i)
        bytes[(bit + i) / 8] &= static_cast<std::uint8_t>(~(1u << ((bit + i) % 8)));
      for (const Pairing& pairing : kPairings) Check(Start<Sample>(width, 0), bytes, bytes.size(), n, pairing);
    }
  }
}

// Random bytes: invalid codes everywhere at widths below 32 (a second
// cursor that starts again after an invalid pattern, a true stream that
// stops inside the second segment).
TYPED_TEST(Paired, RandomBytes) {
  using Sample = TypeParam;
  std::mt19937 rng(32);
  for (int width : {8, 9, 16, 20, 32}) {
    for (int character = 0; character < 3; ++character) {
      for (int round = 0; round < 4; ++round) {
        const auto bytes = RandomBytes(rng, rng() % 6000, character);
        const unsigned bit_pos = rng() % 9;
        for (const Pairing& pairing : kPairings)
          for (std::size_t wanted : {std::size_t{65535}, std::size_t{rng() % 4000 + 1}})
            Check(Start<Sample>(width, bit_pos, static_cast<Sample>(rng())), bytes, bytes.size(), wanted, pairing);
      }
    }
  }
}

// One invalid code planted in a long encoded series, at every eighth bit
// of a stretch: met by the first cursor, by the second before and after it
// synchronises, and at a segment's edge.
TYPED_TEST(Paired, InvalidCodeInALongSeries) {
  using Sample = TypeParam;
  for (int width : {8, 12, 16}) {
    const auto series = MakeSeries<Sample>(SeriesKind::Noisy, 8000, 77, width);
    const Encoded enc = Encode(series, width);
    for (std::size_t bit = 8 * 900; bit < 8 * 1300; bit += 8 * 7 + 3) {
      std::vector<std::uint8_t> bytes = enc.bytes;
      // Width + 5 zero bits: the zero prefix is class 17's, which these widths do not have.
      for (std::size_t i = 0; i < static_cast<std::size_t>(width) + 5; ++i)
        bytes[(bit + i) / 8] &= static_cast<std::uint8_t>(~(1u << ((bit + i) % 8)));
      for (const Pairing& pairing : {Pairing{}, Pairing{200, 50}, Pairing{512, 128}})
        Check(Start<Sample>(width, 0), bytes, bytes.size(), series.size(), pairing);
    }
  }
}

}  // namespace
