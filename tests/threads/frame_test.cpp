// The threads layer's whole-frame decoders and its thread rule:
//   - delta::threads::DecodeFrame gives delta::frame::DecodeFrame's Result and
//     samples (and writes nothing past them) for frames that end ok, cut or
//     on an invalid code, with capacities that hold the frame, end inside it
//     or are 0, in chunks of a few bytes on several threads;
//   - delta::threads::DecodeFrames gives each frame that same Result in its
//     own place, in input order, whatever the thread count;
//   - ThreadCount bounds every request, and a request of 2^32 - 1 threads runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "delta/frame/outcome.h"
#include "delta/threads/count.h"
#include "delta/threads/decode.h"
#include "decoder_comparison.h"
#include "delta_encoder.h"

namespace {

using delta::frame::Outcome;
using delta::threads::kMaxThreads;
using delta::threads::ThreadCount;
using namespace delta::testing;  // the encoder, the series and random bytes

constexpr std::uint8_t kFill = 0xA5;

::testing::AssertionResult SameResult(const delta::frame::Result& got, const delta::frame::Result& want) {
  if (got.outcome == want.outcome && got.samples == want.samples && got.bit == want.bit &&
      got.bits_left == want.bits_left && got.full == want.full)
    return ::testing::AssertionSuccess();
  const auto show = [](const delta::frame::Result& r) {
    return std::string(delta::frame::OutcomeName(r.outcome)) + " samples " + std::to_string(r.samples) + " bit " +
           std::to_string(r.bit) + " left " + std::to_string(r.bits_left) + (r.full ? " full" : "");
  };
  return ::testing::AssertionFailure() << "got " << show(got) << ", want " << show(want);
}

// A frame of about n codes of `width`; `end` says how it ends.
enum class End { Ok, Cut, Invalid, Noise };

template <typename Sample>
std::vector<std::uint8_t> MakeFrame(End end, int width, std::size_t n, std::mt19937& rng) {
  const auto series = MakeSeries<Sample>(SeriesKind::Mixed, n, static_cast<std::uint32_t>(rng()), width);
  const Encoded enc = Encode(series, width, SomeEscapes(series.size(), rng, 40));
  std::vector<std::uint8_t> bytes = enc.bytes;
  switch (end) {
    case End::Ok: break;
    case End::Cut:
      // Cut at a byte boundary: inside a code (truncated) or, now and then, after one.
      bytes.resize(1 + rng() % bytes.size());
      break;
    case End::Invalid: {
      // Zero bits after some code: no code of any width begins with width + 5 zeros.
      BitWriter w;
      const std::size_t at = enc.code_end[rng() % n];
      for (std::size_t i = 0; i < at; ++i) w.PutBit((enc.bytes[i / 8] >> (i % 8)) & 1u);
      w.Put(0, width + 5);
      for (std::size_t i = at; i < enc.bit_count; ++i) w.PutBit((enc.bytes[i / 8] >> (i % 8)) & 1u);
      bytes = w.bytes();
      break;
    }
    case End::Noise:
      bytes = RandomBytes(rng, bytes.size(), static_cast<int>(rng() % 3));
      break;
  }
  return bytes;
}

template <typename Sample>
class ThreadedFrame : public ::testing::Test {};
using SampleTypes = ::testing::Types<std::uint8_t, std::int16_t, std::int32_t>;
TYPED_TEST_SUITE(ThreadedFrame, SampleTypes);

// Every way a frame ends, every kind of capacity, chunks from one byte up:
// the threaded decoder's Result and samples are the one-thread decoder's.
TYPED_TEST(ThreadedFrame, SameResultAsOneThread) {
  using Sample = TypeParam;
  constexpr int kBits = 8 * static_cast<int>(sizeof(Sample));
  std::mt19937 rng(31);
  int seen[3] = {0, 0, 0};
  for (int width : {8, 11, kBits}) {
    if (width > kBits) continue;
    for (End end : {End::Ok, End::Cut, End::Invalid, End::Noise}) {
      for (int round = 0; round < 4; ++round) {
        const auto bytes = MakeFrame<Sample>(end, width, 200 + rng() % 1500, rng);
        std::vector<Sample> probe(delta::frame::Bound(bytes.size()));
        const std::size_t held = delta::frame::DecodeFrame(bytes.data(), bytes.size(), probe.data(), probe.size(), width).samples;
        for (std::size_t capacity : {delta::frame::Bound(bytes.size()), held, held + 1, held / 2 + 1, std::size_t{1},
                                     std::size_t{0}}) {
          std::vector<Sample> want(capacity + 8, static_cast<Sample>(kFill));
          const delta::frame::Result ref =
              delta::frame::DecodeFrame(bytes.data(), bytes.size(), want.data(), capacity, width);
          ++seen[static_cast<int>(ref.outcome)];
          for (unsigned threads : {2u, 3u, 8u}) {
            for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{64}}) {
              std::vector<Sample> got(capacity + 8, static_cast<Sample>(kFill));
              const delta::frame::Result r =
                  delta::threads::DecodeFrame(bytes.data(), bytes.size(), got.data(), capacity, threads, chunk, width);
              EXPECT_TRUE(SameResult(r, ref)) << "width " << width << " size " << bytes.size() << " capacity "
                                              << capacity << " threads " << threads << " chunk " << chunk;
              EXPECT_TRUE(got == want) << "samples differ: width " << width << " capacity " << capacity
                                       << " threads " << threads << " chunk " << chunk;
            }
          }
        }
      }
    }
  }
  // The cases above reach every outcome, and frames whose capacity fills.
  EXPECT_GT(seen[static_cast<int>(Outcome::Ok)], 0);
  EXPECT_GT(seen[static_cast<int>(Outcome::Truncated)], 0);
  EXPECT_GT(seen[static_cast<int>(Outcome::Invalid)], 0);
}

// Empty frames, padding only, one byte of a cut code: nothing to cut in chunks.
TYPED_TEST(ThreadedFrame, TinyFrames) {
  using Sample = TypeParam;
  const std::vector<std::vector<std::uint8_t>> frames = {{}, {0x00}, {0x80}, {0xFF}, {0x00, 0x00, 0x00, 0x00, 0x00}};
  for (const auto& bytes : frames) {
    for (std::size_t capacity : {std::size_t{0}, std::size_t{1}, delta::frame::Bound(bytes.size())}) {
      std::vector<Sample> want(capacity + 1, static_cast<Sample>(kFill));
      std::vector<Sample> got(capacity + 1, static_cast<Sample>(kFill));
      const auto ref = delta::frame::DecodeFrame(bytes.data(), bytes.size(), want.data(), capacity);
      const auto r = delta::threads::DecodeFrame(bytes.data(), bytes.size(), got.data(), capacity, 4, 1);
      EXPECT_TRUE(SameResult(r, ref)) << "size " << bytes.size() << " capacity " << capacity;
      EXPECT_TRUE(got == want);
    }
  }
}

// Many frames of every ending, on any number of threads: each frame's Result
// and samples in its own place, as one frame decoded alone gives them.
TYPED_TEST(ThreadedFrame, ManyFramesInInputOrder) {
  using Sample = TypeParam;
  constexpr int kBits = 8 * static_cast<int>(sizeof(Sample));
  std::mt19937 rng(32);
  std::vector<std::vector<std::uint8_t>> frames;
  for (int i = 0; i < 700; ++i) {
    const End end = static_cast<End>(rng() % 4);
    // Mostly short frames, some long ones (a thread per 16 KiB of input), and empty ones.
    const std::size_t n = i % 50 == 0 ? 20000 : i % 17 == 0 ? 0 : 1 + rng() % 300;
    frames.push_back(n == 0 ? std::vector<std::uint8_t>{} : MakeFrame<Sample>(end, kBits, n, rng));
  }
  std::vector<delta::threads::FrameRef> refs;
  std::vector<std::size_t> offsets{0};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    refs.push_back({frames[i].data(), frames[i].size()});
    // Every capacity: the whole frame, one short of it (full), none.
    const std::size_t bound = delta::frame::Bound(frames[i].size());
    const std::size_t capacity = i % 5 == 1 ? bound / 8 : i % 23 == 2 ? 0 : bound;
    offsets.push_back(offsets.back() + capacity);
  }
  std::vector<Sample> want(offsets.back(), static_cast<Sample>(kFill));
  std::vector<delta::frame::Result> want_results;
  for (std::size_t i = 0; i < frames.size(); ++i)
    want_results.push_back(delta::frame::DecodeFrame(frames[i].data(), frames[i].size(), want.data() + offsets[i],
                                                     offsets[i + 1] - offsets[i]));
  for (unsigned threads : {1u, 2u, 5u, 0u, UINT_MAX}) {
    std::vector<Sample> got(offsets.back(), static_cast<Sample>(kFill));
    std::vector<delta::frame::Result> results(frames.size());
    delta::threads::DecodeFrames(refs.data(), refs.size(), got.data(), offsets.data(), results.data(), threads);
    for (std::size_t i = 0; i < frames.size(); ++i)
      EXPECT_TRUE(SameResult(results[i], want_results[i])) << "frame " << i << " threads " << threads;
    EXPECT_TRUE(got == want) << "threads " << threads;
  }
  // No frame at all: nothing is read or written.
  delta::threads::DecodeFrames(refs.data(), 0, static_cast<Sample*>(nullptr), offsets.data(), nullptr, 4);
}

TEST(ThreadCount, BoundsEveryRequest) {
  struct Case {
    unsigned requested;
    unsigned runs;
  };
  const Case cases[] = {{1, 1}, {2, 2}, {63, 63}, {64, 64}, {65, 64}, {1000, 64}, {UINT_MAX, kMaxThreads}};
  for (const Case& c : cases) EXPECT_EQ(ThreadCount(c.requested), c.runs) << c.requested << " requested";
  // 0: the cores this process may run on, within the same bounds.
  const unsigned cores = ThreadCount(0);
  EXPECT_GE(cores, 1u);
  EXPECT_LE(cores, kMaxThreads);
  EXPECT_EQ(ThreadCount(cores), cores);
}

// A request of 2^32 - 1 threads decodes a long frame on at most kMaxThreads
// threads, with the one-thread result.
TEST(ThreadCount, HugeRequestRuns) {
  const auto series = MakeSeries<std::int16_t>(SeriesKind::Noisy, 300000, 7, 16);
  const auto bytes = Encode(series, 16).bytes;
  std::vector<std::int16_t> got(series.size() + 4);
  const auto r = delta::threads::DecodeFrame(bytes.data(), bytes.size(), got.data(), got.size(), UINT_MAX, 256);
  EXPECT_EQ(r.outcome, Outcome::Ok);
  ASSERT_EQ(r.samples, series.size());
  EXPECT_TRUE(std::equal(series.begin(), series.end(), got.begin()));
}

}  // namespace
