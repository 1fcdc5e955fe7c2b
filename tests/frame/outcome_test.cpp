// How frames end: whole frames and the same frames fed to the stream
// decoder in pieces cut anywhere agree on outcome, samples, bit and bits
// left, and the consumed counts of the pieces always add up to the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "delta/frame/outcome.h"
#include "delta/frame/stream.h"
#include "delta/straightforward.h"
#include "delta_encoder.h"

namespace {

using delta::frame::Outcome;
using delta::frame::Result;
using namespace delta::testing;

TEST(EndAt, PaddingIsAtMostSevenZeroBits) {
  const std::uint8_t zero[] = {0x00, 0x00};
  const std::uint8_t top_bit[] = {0x80};
  const std::uint8_t low_bits[] = {0x7F};
  EXPECT_EQ(delta::frame::EndAt(zero, 0, 0), Outcome::Ok);        // nothing at all
  EXPECT_EQ(delta::frame::EndAt(zero, 1, 1), Outcome::Ok);        // 7 zero bits
  EXPECT_EQ(delta::frame::EndAt(zero, 1, 0), Outcome::Truncated); // 8 bits, even zero ones
  EXPECT_EQ(delta::frame::EndAt(zero, 2, 9), Outcome::Ok);
  EXPECT_EQ(delta::frame::EndAt(top_bit, 1, 1), Outcome::Truncated);  // a 1 among the left bits
  EXPECT_EQ(delta::frame::EndAt(top_bit, 1, 8), Outcome::Ok);
  EXPECT_EQ(delta::frame::EndAt(low_bits, 1, 7), Outcome::Ok);   // the used bits do not count
  EXPECT_EQ(delta::frame::EndAt(low_bits, 1, 6), Outcome::Truncated);
}

template <typename Sample>
constexpr int kWidth = 8 * static_cast<int>(sizeof(Sample));

// A frame and what its whole-frame decode must say.
struct Case {
  std::vector<std::uint8_t> bytes;
  Outcome outcome;
  std::size_t samples;
  std::uint64_t bit;
  std::uint64_t bits_left;
};

// Series encoded, then ended in each way a frame can end: padded, padded
// with a byte of zeros more, a 1 among the padding bits, cut inside its last
// code, and followed by an invalid code.
template <typename Sample>
std::vector<Case> Cases(std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Case> out;
  for (SeriesKind kind : {SeriesKind::Quiet, SeriesKind::Noisy, SeriesKind::Wild}) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{40}, std::size_t{300}}) {
      const auto series = MakeSeries<Sample>(kind, n, static_cast<std::uint32_t>(rng()), kWidth<Sample>);
      const Encoded enc = Encode(series, kWidth<Sample>);
      const std::uint64_t end = enc.bit_count;
      const std::uint64_t total = enc.bytes.size() * 8;
      out.push_back({enc.bytes, Outcome::Ok, n, end, total - end});
      auto longer = enc.bytes;
      longer.push_back(0);
      // Eight zero bits more: a cut code, unless the zeros reach W + 5 bits,
      // which no code of widths 8 and 16 begins with.
      if (kWidth<Sample> != 32 && total + 8 - end >= static_cast<std::uint64_t>(kWidth<Sample> + 5))
        out.push_back({longer, Outcome::Invalid, n, end, 0});
      else
        out.push_back({longer, Outcome::Truncated, n, end, total + 8 - end});
      if (end % 8 != 0) {
        auto one = enc.bytes;
        one.back() |= 0x80;  // the last padding bit set
        // Unless the 1 completes a code, the frame ends inside one.
        std::vector<Sample> got(4 * one.size() + 4);
        const Result r = delta::frame::DecodeFrame(one.data(), one.size(), got.data(), got.size());
        if (r.samples == n) out.push_back({one, Outcome::Truncated, n, end, total - end});
      }
      if (n > 0) {
        // Cut inside the last code: the bytes before its end byte.
        const std::uint64_t last_start = n == 1 ? 0 : enc.code_end[n - 2];
        const std::size_t keep = static_cast<std::size_t>((enc.code_end[n - 1] - 1) / 8);
        if (keep * 8 > last_start && keep * 8 - last_start >= 8) {
          std::vector<std::uint8_t> cut(enc.bytes.begin(), enc.bytes.begin() + static_cast<std::ptrdiff_t>(keep));
          out.push_back({cut, Outcome::Truncated, n - 1, last_start, keep * 8 - last_start});
        }
      }
      // W + 5 zero bits right after the last code: no code starts that way
      // at widths 8 and 16 (at 32, nine zeros begin class 17's code).
      if (kWidth<Sample> != 32) {
        auto bad = enc.bytes;
        bad.insert(bad.end(), 6, 0);
        out.push_back({bad, Outcome::Invalid, n, end, 0});
      }
    }
  }
  return out;
}

template <typename Sample>
class FrameEnds : public ::testing::Test {};
using SampleTypes = ::testing::Types<std::uint8_t, std::int16_t, std::int32_t>;
TYPED_TEST_SUITE(FrameEnds, SampleTypes);

TYPED_TEST(FrameEnds, WholeFramesEndAsTheirBitsSay) {
  using Sample = TypeParam;
  for (const Case& c : Cases<Sample>(kWidth<Sample>)) {
    std::vector<Sample> got(delta::frame::Bound(c.bytes.size()) + 1);
    const Result r = delta::frame::DecodeFrame(c.bytes.data(), c.bytes.size(), got.data(), got.size());
    SCOPED_TRACE(::testing::Message() << c.bytes.size() << " bytes, " << c.samples << " samples");
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.samples, c.samples);
    EXPECT_EQ(r.bit, c.bit);
    EXPECT_EQ(r.bits_left, c.bits_left);
    EXPECT_FALSE(r.full);
  }
}

TYPED_TEST(FrameEnds, PiecesCutAnywhereSayWhatTheWholeFrameSays) {
  using Sample = TypeParam;
  std::mt19937 rng(99 + kWidth<Sample>);
  for (const Case& c : Cases<Sample>(kWidth<Sample> + 1)) {
    std::vector<Sample> whole(delta::frame::Bound(c.bytes.size()) + 1);
    const Result expected = delta::frame::DecodeFrame(c.bytes.data(), c.bytes.size(), whole.data(), whole.size());
    for (int trial = 0; trial < 8; ++trial) {
      delta::frame::StreamDecoder<Sample> d;
      std::vector<Sample> got;
      std::size_t at = 0;
      bool invalid = false;
      while (!invalid) {
        const std::size_t piece = std::min<std::size_t>(c.bytes.size() - at, rng() % 7);
        const std::size_t room = rng() % 5;  // areas of 0 to 4 samples: calls stop midway
        std::vector<Sample> area(room);
        const auto step = d.Decode(area.data(), room, c.bytes.data() + at, piece);
        ASSERT_LE(step.consumed, piece);
        got.insert(got.end(), area.begin(), area.begin() + static_cast<std::ptrdiff_t>(step.samples));
        at += step.consumed;
        if (step.step == delta::frame::Step::Invalid) invalid = true;
        if (step.step == delta::frame::Step::NeedData) {
          ASSERT_EQ(step.consumed, piece);
          if (at == c.bytes.size()) break;
        }
      }
      const Result r = d.Finish();
      ASSERT_EQ(r.outcome, expected.outcome);
      ASSERT_EQ(r.samples, expected.samples);
      ASSERT_EQ(r.bit, expected.bit);
      if (r.outcome != Outcome::Invalid) {
        ASSERT_EQ(at, c.bytes.size());
        ASSERT_EQ(r.bits_left, expected.bits_left);
      }
      ASSERT_EQ(got, std::vector<Sample>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(expected.samples)));
    }
  }
}

TEST(DecodeFrame, AFullAreaLeavesTheRestUndecided) {
  const std::vector<std::int16_t> series = {1, 2, 3, 4, 5};
  const Encoded enc = Encode(series, 16);
  std::int16_t got[3];
  const Result r = delta::frame::DecodeFrame(enc.bytes.data(), enc.bytes.size(), got, 3);
  EXPECT_EQ(r.outcome, Outcome::Ok);
  EXPECT_TRUE(r.full);
  EXPECT_EQ(r.samples, 3u);
  EXPECT_EQ(r.bit, enc.code_end[2]);
  // Exactly as many as the frame holds: whole, not full.
  std::int16_t all[5];
  const Result exact = delta::frame::DecodeFrame(enc.bytes.data(), enc.bytes.size(), all, 5);
  EXPECT_FALSE(exact.full);
  EXPECT_EQ(exact.samples, 5u);
}

TEST(StreamDecoder, FinishStartsANewFrame) {
  const std::vector<std::uint8_t> series = {7, 9};
  const Encoded enc = Encode(series, 8);
  delta::frame::StreamDecoder<std::uint8_t> d;
  std::uint8_t got[8];
  for (int frame = 0; frame < 2; ++frame) {
    const auto step = d.Decode(got, 8, enc.bytes.data(), enc.bytes.size());
    EXPECT_EQ(step.step, delta::frame::Step::NeedData);
    EXPECT_EQ(step.samples, 2u);
    EXPECT_EQ(got[0], 7);
    EXPECT_EQ(got[1], 9);
    const Result r = d.Finish();
    EXPECT_EQ(r.outcome, Outcome::Ok);
    EXPECT_EQ(r.samples, 2u);
  }
}

}  // namespace
