// delta::DecodeResumable and delta::ChunkDecoder: the resumable entry agrees
// with the bit-by-bit decoder in every outcome and tells where the stream
// stands even when the data runs out; a stream fed to the chunk decoder cut
// anywhere (inside codes too, with counts that stop calls midway) gives the
// samples, positions and invalid-code offsets of one call over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "decoder_comparison.h"
#include "delta/chunked.h"
#include "delta/straightforward.h"
#include "delta_encoder.h"

namespace {

using delta::ChunkDecoder;
using delta::ChunkResult;
using delta::DecodeResult;
using delta::DecoderState;
using delta::Outcome;
using namespace delta::testing;  // the encoder, the series and the comparison helpers

constexpr std::size_t kInputCapacity = 65536;

// Input right before an unreadable page where the platform allows it.
const std::uint8_t* Place(const std::uint8_t* bytes, std::size_t size) {
  return delta::testing::Place<kInputCapacity>(bytes, size);
}

template <typename Sample>
constexpr int kWidth = 8 * static_cast<int>(sizeof(Sample));

// A series and its stream, with the stream bit at which each code ends.
template <typename Sample>
struct Stream {
  std::vector<Sample> series;
  Encoded enc;
};

// A few streams of the width: each kind of series, with some escape codes,
// and one of the width's longest class codes.
template <typename Sample>
std::vector<Stream<Sample>> Streams() {
  std::mt19937 rng(kWidth<Sample>);
  std::vector<Stream<Sample>> out;
  for (SeriesKind kind : {SeriesKind::Quiet, SeriesKind::Noisy, SeriesKind::Mixed, SeriesKind::Wild}) {
    auto series = MakeSeries<Sample>(kind, 70, static_cast<std::uint32_t>(rng()), kWidth<Sample>);
    const auto escapes = SomeEscapes(series.size(), rng, 6);
    const bool class_first = kind == SeriesKind::Wild;
    out.push_back({series, Encode(series, kWidth<Sample>, escapes, 0, class_first)});
  }
  return out;
}

// The stream bit after the first `k` codes.
std::uint64_t AfterCodes(const Encoded& enc, std::size_t k) { return k == 0 ? 0 : enc.code_end[k - 1]; }

// Codes wholly within the first `bits` bits.
std::size_t CodesWithin(const Encoded& enc, std::uint64_t bits) {
  return static_cast<std::size_t>(std::upper_bound(enc.code_end.begin(), enc.code_end.end(), bits) -
                                  enc.code_end.begin());
}

template <typename Sample>
class Chunked : public ::testing::Test {};
using SampleTypes = ::testing::Types<std::uint8_t, std::int16_t, std::int32_t>;
TYPED_TEST_SUITE(Chunked, SampleTypes);

TYPED_TEST(Chunked, ResumableAgreesWithTheBitByBitDecoderInEveryOutcome) {
  using Sample = TypeParam;
  std::mt19937 rng(11 * kWidth<Sample>);
  for (int round = 0; round < 3000; ++round) {
    const auto bytes = RandomBytes(rng, rng() % 40, round % 3);
    const DecoderState<Sample> from = Start(kWidth<Sample>, rng() % 9, static_cast<Sample>(rng()));
    const std::size_t wanted = rng() % (4 * bytes.size() + 3);
    const std::uint8_t* data = Place(bytes.data(), bytes.size());

    DecoderState<Sample> ref = from;
    std::vector<Sample> ref_out = Sentinels<Sample>(wanted + 1);
    auto count = static_cast<std::uint16_t>(wanted);
    auto length = static_cast<std::uint16_t>(bytes.size());
    const bool ref_result = delta::UnZipStraightforward(ref, ref_out.data(), &count, data, &length);

    DecoderState<Sample> got = from;
    std::vector<Sample> out = Sentinels<Sample>(wanted + 1);
    const DecodeResult r = delta::DecodeResumable(got, out.data(), wanted, data, bytes.size());
    SCOPED_TRACE(::testing::Message() << "round " << round << " size " << bytes.size() << " wanted " << wanted);
    ASSERT_EQ(out, ref_out);
    ASSERT_EQ(r.samples, count);
    EXPECT_EQ(got.Previous, ref.Previous);
    EXPECT_EQ(got.BitPos, ref.BitPos);
    EXPECT_EQ(r.bit_pos, ref.BitPos);
    if (!ref_result) {
      EXPECT_EQ(r.outcome, Outcome::Invalid);
      EXPECT_EQ(r.resume, length);
    } else if (count == wanted) {
      EXPECT_EQ(r.outcome, Outcome::Completed);
      EXPECT_EQ(r.resume, bytes.size() - length);
    } else {
      EXPECT_EQ(r.outcome, Outcome::Exhausted);
      // The resume byte is where the same samples, asked for exactly, complete.
      DecoderState<Sample> again = from;
      auto exact = static_cast<std::uint16_t>(count);
      auto left = static_cast<std::uint16_t>(bytes.size());
      ASSERT_TRUE(delta::UnZipStraightforward(again, ref_out.data(), &exact, data, &left));
      EXPECT_EQ(r.resume, count == 0 ? 0 : bytes.size() - left);
    }
  }
}

TYPED_TEST(Chunked, ExhaustedInsideACodeTellsWhereThatCodeBegins) {
  using Sample = TypeParam;
  for (const auto& s : Streams<Sample>()) {
    for (std::size_t cut = 0; cut <= s.enc.bytes.size(); ++cut) {
      DecoderState<Sample> state = Start<Sample>(kWidth<Sample>, 0);
      std::vector<Sample> out(s.series.size() + 1);
      const DecodeResult r =
          delta::DecodeResumable(state, out.data(), out.size(), Place(s.enc.bytes.data(), cut), cut);
      const std::size_t k = CodesWithin(s.enc, std::uint64_t{cut} * 8);
      SCOPED_TRACE(::testing::Message() << "cut " << cut);
      EXPECT_EQ(r.outcome, Outcome::Exhausted);
      ASSERT_EQ(r.samples, k);
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(k), s.series.begin()));
      EXPECT_EQ(r.NextBit(), AfterCodes(s.enc, k));
      EXPECT_LE(cut - r.resume, delta::kCarryBytes);  // what a caller keeps of an unfinished code
    }
  }
}

// A stream fed to a ChunkDecoder as a program reading it in pieces would:
// `next_chunk()` new bytes appended to what the last call left, `wanted()`
// samples asked for. Checks each call against the one-call decoding of the
// stream (codes ending at enc.code_end, an invalid code at bit `bad` when
// `bad` is not ~0) and returns the samples.
template <typename Sample, typename Chunk, typename Wanted>
std::vector<Sample> Feed(const std::vector<std::uint8_t>& bytes, const Encoded& enc, std::uint64_t bad,
                         Chunk next_chunk, Wanted wanted) {
  ChunkDecoder<Sample> d;
  std::vector<Sample> got;
  std::vector<std::uint8_t> pending;
  std::size_t start = 0;  // stream byte of pending[0]
  std::size_t fed = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    const std::size_t more = std::min(bytes.size() - fed, next_chunk());
    pending.insert(pending.end(), bytes.begin() + static_cast<std::ptrdiff_t>(fed),
                   bytes.begin() + static_cast<std::ptrdiff_t>(fed + more));
    fed += more;
    const std::size_t ask = wanted();
    std::vector<Sample> out(ask);
    const ChunkResult r = d.Decode(out.data(), ask, Place(pending.data(), pending.size()), pending.size());
    got.insert(got.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.samples));
    // Where the last complete sample ended, and its byte, in the stream.
    const std::uint64_t end_bit = AfterCodes(enc, got.size());
    const std::uint64_t resume = got.empty() ? 0 : (end_bit - 1) / 8;
    const std::size_t resume_in_data = resume > start ? static_cast<std::size_t>(resume - start) : 0;
    if (r.outcome == Outcome::Invalid) {
      EXPECT_EQ(d.Position(), bad);
      EXPECT_EQ(r.next, resume_in_data);
      EXPECT_TRUE(d.Failed());
      EXPECT_EQ(d.Decode(out.data(), ask, pending.data(), pending.size()).outcome, Outcome::Invalid);
      break;
    }
    EXPECT_EQ(d.Position(), end_bit);
    if (r.outcome == Outcome::Completed) {
      EXPECT_EQ(r.samples, ask);
      EXPECT_EQ(r.next, resume_in_data) << "the resume byte is passed again, even when used up";
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(r.next));
      start += r.next;
    } else {
      EXPECT_EQ(r.next, pending.size());
      start += pending.size();
      pending.clear();
      if (fed == bytes.size()) {
        EXPECT_TRUE(bad != ~std::uint64_t{0} || d.EndsCleanly()) << "only the last byte's padding is left";
        break;
      }
    }
  }
  return got;
}

TYPED_TEST(Chunked, EverySplitPointGivesTheSamplesOfOneCall) {
  using Sample = TypeParam;
  const std::uint64_t none = ~std::uint64_t{0};
  for (const auto& s : Streams<Sample>()) {
    auto all = [&] { return s.series.size() + 1; };  // more than the stream holds
    const std::size_t size = s.enc.bytes.size();
    for (std::size_t cut = 0; cut <= size; ++cut) {
      bool first = true;
      auto two = [&] {
        const std::size_t n = first ? cut : size;
        first = false;
        return n;
      };
      ASSERT_EQ(Feed<Sample>(s.enc.bytes, s.enc, none, two, all), s.series) << "cut " << cut;
    }
    auto one = [] { return std::size_t{1}; };
    EXPECT_EQ(Feed<Sample>(s.enc.bytes, s.enc, none, one, all), s.series) << "byte by byte";
  }
}

TYPED_TEST(Chunked, CountsThatStopCallsMidChunkLoseNothing) {
  using Sample = TypeParam;
  std::mt19937 rng(7 * kWidth<Sample>);
  for (const auto& s : Streams<Sample>()) {
    for (int round = 0; round < 40; ++round) {
      auto chunk = [&] { return std::size_t{rng() % 3 == 0 ? rng() % 30 : rng() % 6}; };
      auto wanted = [&] { return std::size_t{rng() % 4 == 0 ? 0 : rng() % 12}; };
      ASSERT_EQ(Feed<Sample>(s.enc.bytes, s.enc, ~std::uint64_t{0}, chunk, wanted), s.series) << "round " << round;
    }
  }
}

TYPED_TEST(Chunked, InvalidCodeOffsetAtEverySplitPoint) {
  using Sample = TypeParam;
  // W + 5 bits that begin no code of the width (every bit sequence begins
  // one at width 32).
  const delta::Code invalid = kWidth<Sample> == 8    ? delta::Code{0b0000001010101, 13}
                              : kWidth<Sample> == 16 ? delta::Code{0b100000011111111111111, 21}
                                                     : delta::Code{0, 0};
  if (invalid.length == 0) GTEST_SKIP() << "no invalid code exists at width 32";
  std::mt19937 rng(3);
  for (const auto& s : Streams<Sample>()) {
    const std::size_t head = rng() % s.series.size();
    const std::vector<Sample> before(s.series.begin(), s.series.begin() + static_cast<std::ptrdiff_t>(head));
    BitWriter w;
    for (std::size_t i = 0; i < AfterCodes(s.enc, head); ++i) w.PutBit((s.enc.bytes[i / 8] >> (i % 8)) & 1u);
    const std::uint64_t bad = w.bit_count();
    w.Put(invalid.bits, invalid.length);
    const std::vector<std::uint8_t>& bytes = w.bytes();

    DecoderState<Sample> state = Start<Sample>(kWidth<Sample>, 0);
    std::vector<Sample> out(s.series.size() + 1);
    const DecodeResult r = delta::DecodeResumable(state, out.data(), out.size(), bytes.data(), bytes.size());
    EXPECT_EQ(r.outcome, Outcome::Invalid);
    EXPECT_EQ(r.samples, head);
    EXPECT_EQ(r.NextBit(), bad);

    auto all = [&] { return s.series.size() + 1; };
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      bool first = true;
      auto two = [&] {
        const std::size_t n = first ? cut : bytes.size();
        first = false;
        return n;
      };
      EXPECT_EQ(Feed<Sample>(bytes, s.enc, bad, two, all), before) << "cut " << cut;
    }
  }
}

TEST(ChunkedEnd, OnlyZeroPaddingOfTheLastByteEndsCleanly) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool clean;
  };
  const Case cases[] = {
      {"nothing given", {}, true},
      {"three zero bits after +1, +2, -3", {0x2A, 0x1D}, true},
      {"a byte used up by four codes", {0xFF}, true},
      {"a set bit in the padding", {0x2A, 0x9D}, false},
      {"eight zero bits", {0xFF, 0x00}, false},
      {"an escape code cut short", {0x09}, false},
  };
  for (const Case& c : cases) {
    ChunkDecoder<std::uint8_t> d;
    std::uint8_t out[16];
    EXPECT_EQ(d.Decode(out, 16, c.bytes.data(), c.bytes.size()).outcome, Outcome::Exhausted) << c.name;
    EXPECT_EQ(d.EndsCleanly(), c.clean) << c.name;
    d.Restart();
    EXPECT_EQ(d.Position(), 0u) << c.name;
    EXPECT_TRUE(d.EndsCleanly()) << c.name;
  }
}

}  // namespace
