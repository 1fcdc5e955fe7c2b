// Separate decoders and encoders used from two threads at once: each thread
// must get exactly what it gets alone. Run in the sanitizer build too, where
// any shared state between objects would show as a data race or corruption.
// And the thread counts of the frame functions: any request, up to 2^32 - 1,
// runs (on at most MORVELA_MAX_THREADS threads) with the one-thread results.
#include <gtest/gtest.h>

#include <morvela_codec.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <thread>
#include <vector>

#include "delta_encoder.h"

namespace {

using delta::testing::MakeSeries;
using delta::testing::SeriesKind;

// One thread's work: encode a series through its own encoder in small calls,
// decode the bytes through its own decoder in small calls, many times over;
// false at the first difference from the one-shot results.
template <typename Sample>
bool Work(unsigned width, const std::vector<Sample>& series, const std::vector<std::uint8_t>& frame,
          std::atomic<int>* ready, int rounds) {
  morvela_encoder* e = nullptr;
  morvela_decoder* d = nullptr;
  if (morvela_encoder_create(width, &e) != MORVELA_OK || morvela_decoder_create(width, &d) != MORVELA_OK) return false;
  ready->fetch_add(1);
  while (ready->load() < 2) std::this_thread::yield();  // start together
  bool same = true;
  std::vector<std::uint8_t> bytes;
  std::vector<Sample> samples;
  for (int round = 0; round < rounds && same; ++round) {
    bytes.clear();
    for (std::size_t at = 0; at < series.size();) {
      std::uint8_t out[7];
      std::size_t consumed = 0, written = 0;
      const morvela_status s =
          morvela_encode(e, series.data() + at, std::min<std::size_t>(series.size() - at, 13), out, sizeof out,
                         &consumed, &written);
      if (s != MORVELA_OK && s != MORVELA_ERROR_OUTPUT_FULL) return false;
      bytes.insert(bytes.end(), out, out + written);
      at += consumed;
    }
    std::uint8_t last = 0;
    std::size_t written = 0;
    if (morvela_encode_finish(e, &last, 1, &written) != MORVELA_OK) return false;
    bytes.insert(bytes.end(), &last, &last + written);
    same = same && bytes == frame;

    samples.clear();
    if (morvela_decoder_reset(d) != MORVELA_OK) return false;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t take = std::min<std::size_t>(bytes.size() - at, 5 + static_cast<std::size_t>(round % 11));
      Sample out[64];
      std::size_t count = 64;
      std::size_t length = take;
      const morvela_status s = morvela_decode(d, out, &count, bytes.data() + at, &length, nullptr);
      samples.insert(samples.end(), out, out + count);
      if (s == MORVELA_COMPLETED) {
        at += take - length;
      } else if (s == MORVELA_EXHAUSTED) {
        at += take;
      } else {
        return false;
      }
    }
    same = same && samples == series;

    // One shot, as well.
    std::vector<Sample> whole(series.size() + 4);
    std::size_t count = 0;
    if (morvela_decode_frame(width, frame.data(), frame.size(), whole.data(), whole.size(), &count, nullptr, 1) !=
        MORVELA_EXHAUSTED)
      return false;
    whole.resize(count);
    same = same && whole == series;
  }
  morvela_encoder_free(e);
  morvela_decoder_free(d);
  return same;
}

template <typename Sample>
std::vector<std::uint8_t> Frame(unsigned width, const std::vector<Sample>& series) {
  std::vector<std::uint8_t> frame(morvela_encode_bound(width, series.size()));
  std::size_t written = 0;
  EXPECT_EQ(morvela_encode_frame(width, series.data(), series.size(), frame.data(), frame.size(), &written),
            MORVELA_OK);
  frame.resize(written);
  return frame;
}

TEST(CodecThreads, SeparateObjectsOnTwoThreadsAtOnce) {
  // Different widths and series on the two threads, so that any state shared
  // between objects would mix them up.
  const auto a = MakeSeries<std::int16_t>(SeriesKind::Mixed, 3000, 1, 16);
  const auto b = MakeSeries<std::int32_t>(SeriesKind::Wild, 2000, 2, 32);
  const auto frame_a = Frame(16, a);
  const auto frame_b = Frame(32, b);
  std::atomic<int> ready{0};
  bool ok_a = false, ok_b = false;
  std::thread ta([&] { ok_a = Work<std::int16_t>(16, a, frame_a, &ready, 40); });
  std::thread tb([&] { ok_b = Work<std::int32_t>(32, b, frame_b, &ready, 40); });
  ta.join();
  tb.join();
  EXPECT_TRUE(ok_a);
  EXPECT_TRUE(ok_b);
}

TEST(CodecThreads, SameWidthOnTwoThreadsAtOnce) {
  const auto a = MakeSeries<std::uint8_t>(SeriesKind::Quiet, 4000, 3, 8);
  const auto b = MakeSeries<std::uint8_t>(SeriesKind::Wild, 4000, 4, 8);
  const auto frame_a = Frame(8, a);
  const auto frame_b = Frame(8, b);
  std::atomic<int> ready{0};
  bool ok_a = false, ok_b = false;
  std::thread ta([&] { ok_a = Work<std::uint8_t>(8, a, frame_a, &ready, 40); });
  std::thread tb([&] { ok_b = Work<std::uint8_t>(8, b, frame_b, &ready, 40); });
  ta.join();
  tb.join();
  EXPECT_TRUE(ok_a);
  EXPECT_TRUE(ok_b);
}

// Whole frames that end ok, cut inside a code and on an invalid code, into a
// capacity that holds them and one that fills: every thread request gives
// what one thread gives, result and samples.
TEST(CodecThreads, EveryThreadCountGivesTheOneThreadFrame) {
  const auto series = MakeSeries<std::int16_t>(SeriesKind::Mixed, 200000, 5, 16);
  const std::vector<std::uint8_t> whole = Frame(16, series);
  std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 2 / 3));
  cut.back() = 0xFF;  // a code's first bits, never the padding
  std::vector<std::uint8_t> invalid = whole;
  invalid.insert(invalid.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2), 3, std::uint8_t{0});
  const unsigned requests[] = {0, 2, 3, MORVELA_MAX_THREADS, MORVELA_MAX_THREADS + 1, UINT_MAX};
  int outcomes[3] = {0, 0, 0};
  const std::vector<std::uint8_t>* const frames[] = {&whole, &cut, &invalid};
  for (const auto* frame : frames) {
    for (std::size_t capacity : {morvela_decode_bound(frame->size()), series.size() / 3}) {
      std::vector<std::int16_t> one(capacity);
      morvela_frame_result r1{};
      const morvela_status s1 =
          morvela_frame_decode(16, frame->data(), frame->size(), one.data(), capacity, 1, &r1);
      if (s1 != MORVELA_ERROR_OUTPUT_FULL) ++outcomes[s1 == MORVELA_OK ? 0 : s1 == MORVELA_TRUNCATED ? 1 : 2];
      for (unsigned threads : requests) {
        std::vector<std::int16_t> many(capacity);
        morvela_frame_result r{};
        EXPECT_EQ(morvela_frame_decode(16, frame->data(), frame->size(), many.data(), capacity, threads, &r), s1)
            << threads << " threads";
        EXPECT_EQ(r.outcome, r1.outcome);
        EXPECT_EQ(r.samples, r1.samples);
        EXPECT_EQ(r.bit, r1.bit);
        EXPECT_EQ(r.bits_left, r1.bits_left);
        EXPECT_TRUE(many == one) << threads << " threads";
      }
    }
  }
  EXPECT_GT(outcomes[0], 0);
  EXPECT_GT(outcomes[1], 0);
  EXPECT_GT(outcomes[2], 0);

  // The 1.0 function too.
  std::vector<std::int16_t> samples(series.size());
  std::size_t count = 0;
  EXPECT_EQ(morvela_decode_frame(16, whole.data(), whole.size(), samples.data(), samples.size(), &count, nullptr,
                                 UINT_MAX),
            MORVELA_COMPLETED);
  EXPECT_EQ(count, series.size());
  EXPECT_TRUE(samples == series);
}

}  // namespace
