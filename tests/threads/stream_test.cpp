// delta::threads::DecodeThreaded against the one-thread decoders: every outcome
// (result, both counters, the whole samples array including the part past
// the returned count, Previous, BitPos) must be identical. Chunks are made
// tiny here (a few bytes) so that every way of stitching them is taken:
// synchronisation found at once, late, never, at the very end of a chunk,
// across an escape code, across an invalid code, and a wanted count that
// ends inside a chunk; with more threads than cores, chunks are decoded both
// straight into place and speculatively.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "delta/straightforward.h"
#include "delta/stream.h"
#include "delta/threads/decode.h"
#include "decoder_comparison.h"
#include "delta_encoder.h"

namespace {

using delta::DecoderState;
using namespace delta::testing;  // the encoder, the series and the comparison helpers

template <typename Sample>
using Outcome = delta::testing::Outcome<Sample, std::size_t>;

constexpr std::size_t kInputCapacity = 1 << 20;

// A copy of `size` bytes that ends right before an unreadable page where the
// platform has guard pages; the decoders' threads read it too.
const std::uint8_t* Place(const std::uint8_t* bytes, std::size_t size) {
  return delta::testing::Place<kInputCapacity>(bytes, size);
}

// Decodes with `threads` threads and chunks of `chunk` bytes and expects the
// reference's outcome.
template <typename Sample>
void Check(const DecoderState<Sample>& from, const std::vector<std::uint8_t>& bytes, std::size_t size, std::size_t wanted,
           unsigned threads, std::size_t chunk) {
  const std::uint8_t* data = Place(bytes.data(), size);
  constexpr std::size_t kPast = 40;
  const Outcome<Sample> ref = Reference(from, data, size, wanted, wanted + kPast);
  Outcome<Sample> got{false, wanted, size, Sentinels<Sample>(wanted + kPast), from};
  got.result = delta::threads::DecodeThreaded(got.state, got.samples.data(), &got.count, data, &got.length, threads,
                                              chunk);
  const auto describe = [&] {
    return ::testing::Message() << "width " << int{from.Width} << " BitPos " << int{from.BitPos} << " size " << size
                                << " wanted " << wanted << " threads " << threads << " chunk " << chunk;
  };
  delta::testing::ExpectSameOutcome(got, ref, describe);
}

template <typename Sample>
class Threaded : public ::testing::Test {};
using SampleTypes = ::testing::Types<std::uint8_t, std::int16_t, std::int32_t>;
TYPED_TEST_SUITE(Threaded, SampleTypes);

constexpr SeriesKind kKinds[] = {SeriesKind::Quiet, SeriesKind::Noisy, SeriesKind::Mixed, SeriesKind::Wild};

struct Split {
  unsigned threads;
  std::size_t chunk;
};
// Tiny chunks (synchronisation late or never, records passed without a
// match), middling ones and chunks of real size.
constexpr Split kSplits[] = {{2, 1}, {3, 2}, {4, 5}, {8, 3}, {2, 40}, {5, 64}, {2, 4096}};

// Encoded series (escape codes now and then, or often), whole and cut at
// random places, with wanted counts that end before, inside and after the data.
TYPED_TEST(Threaded, EncodedSeries) {
  using Sample = TypeParam;
  std::mt19937 rng(21);
  for (int width : {8, 13, 16, 27, 32}) {
    for (SeriesKind kind : kKinds) {
      for (unsigned escapes : {1000u, 7u}) {
        const auto series = MakeSeries<Sample>(kind, 3000, static_cast<std::uint32_t>(width * 7 + escapes), width);
        const unsigned lead = rng() % 9;
        const Encoded enc = Encode(series, width, SomeEscapes(series.size(), rng, escapes), static_cast<int>(lead % 8),
                                   rng() % 2 == 1);
        for (const Split& split : kSplits) {
          const std::size_t n = series.size();
          for (std::size_t wanted : {n, n + 1, n / 2 + rng() % 50, std::size_t{1}, n * 3})
            Check(Start<Sample>(width, lead % 8, static_cast<Sample>(rng())), enc.bytes, enc.bytes.size(), wanted,
                  split.threads, split.chunk);
          const std::size_t cut = rng() % (enc.bytes.size() + 1);
          Check(Start<Sample>(width, lead % 8), enc.bytes, cut, n, split.threads, split.chunk);
        }
      }
    }
  }
}

// Random bytes: invalid codes everywhere at widths below 32 (chunks that
// restart after an invalid pattern, a true stream that stops inside a chunk).
TYPED_TEST(Threaded, RandomBytes) {
  using Sample = TypeParam;
  std::mt19937 rng(22);
  for (int width : {8, 9, 16, 20, 32}) {
    for (int character = 0; character < 3; ++character) {
      for (int round = 0; round < 6; ++round) {
        const auto bytes = RandomBytes(rng, rng() % 3000, character);
        const unsigned bit_pos = rng() % 9;
        for (const Split& split : kSplits)
          for (std::size_t wanted : {std::size_t{100000}, std::size_t{rng() % 2000 + 1}})
            Check(Start<Sample>(width, bit_pos, static_cast<Sample>(rng())), bytes, bytes.size(), wanted,
                  split.threads, split.chunk);
      }
    }
  }
}

// One invalid code placed at every region of a long valid stream: the true
// stream stops in the first chunk, on a bridge, or inside a later chunk.
TYPED_TEST(Threaded, InvalidCodeAnywhere) {
  using Sample = TypeParam;
  std::mt19937 rng(23);
  constexpr int kWidth = 8;
  const auto series = MakeSeries<Sample>(SeriesKind::Mixed, 600, 5, kWidth);
  for (std::size_t at = 0; at < series.size(); at += 1 + rng() % 23) {
    const std::vector<Sample> head(series.begin(), series.begin() + static_cast<std::ptrdiff_t>(at));
    const Encoded enc = Encode(head, kWidth);
    BitWriter w;
    for (std::size_t i = 0; i < enc.bit_count; ++i) w.PutBit((enc.bytes[i / 8] >> (i % 8)) & 1u);
    w.Put(0, 13);  // six zero bits begin no code at width 8
    const Encoded rest = Encode(series, kWidth);
    for (std::size_t i = 0; i < rest.bit_count; ++i) w.PutBit((rest.bytes[i / 8] >> (i % 8)) & 1u);
    for (const Split& split : kSplits)
      Check(Start<Sample>(kWidth, 0), w.bytes(), w.bytes().size(), 5000, split.threads, split.chunk);
  }
}

// Long streams past 16-bit counters, in chunks of the real size (the default
// argument), and one thread (delta::Decode itself).
TYPED_TEST(Threaded, LongStreams) {
  using Sample = TypeParam;
  constexpr int kBits = static_cast<int>(8 * sizeof(Sample));
  std::mt19937 rng(24);
  for (SeriesKind kind : kKinds) {
    const auto series = MakeSeries<Sample>(kind, 200000, 11, kBits);
    const Encoded enc = Encode(series, kBits, SomeEscapes(series.size(), rng, 5000));
    for (unsigned threads : {1u, 2u, 3u}) {
      for (std::size_t wanted : {series.size(), series.size() - 12345, std::size_t{70000}}) {
        const std::uint8_t* data = Place(enc.bytes.data(), enc.bytes.size());
        DecoderState<Sample> ref_state = Start<Sample>(kBits, 0);
        std::vector<Sample> ref(wanted);
        std::size_t ref_count = wanted;
        std::size_t ref_length = enc.bytes.size();
        const bool ref_result = delta::Decode(ref_state, ref.data(), &ref_count, data, &ref_length);
        DecoderState<Sample> state = Start<Sample>(kBits, 0);
        std::vector<Sample> got(wanted);
        std::size_t count = wanted;
        std::size_t length = enc.bytes.size();
        const bool result = delta::threads::DecodeThreaded(state, got.data(), &count, data, &length, threads);
        EXPECT_EQ(result, ref_result);
        EXPECT_EQ(count, ref_count);
        EXPECT_EQ(length, ref_length);
        EXPECT_EQ(state.Previous, ref_state.Previous);
        EXPECT_EQ(state.BitPos, ref_state.BitPos);
        EXPECT_TRUE(got == ref) << "threads " << threads << " wanted " << wanted;
        if (wanted == series.size()) {
          EXPECT_TRUE(std::equal(series.begin(), series.end(), got.begin()));
        }
      }
    }
  }
}

}  // namespace
