// The product encoder: the format's worked vectors, the shortest code for
// every step (checked against every code the width recognises, not against
// the encoder's own choice), round trips through the decoder at each width,
// resumable encoding into small output areas, and range refusals.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "delta/code_reader.h"
#include "delta/delta_decoder.h"
#include "delta/encoder.h"
#include "delta/stream.h"
#include "delta_encoder.h"

namespace {

using delta::EncodeStatus;
using delta::testing::MakeSeries;
using delta::testing::SeriesKind;

// Sizes the output for the worst case and then trims it to the bytes reported, so callers can
// compare whole vectors. The check on the status is an EXPECT because gtest's ASSERT macros return
// without a value, which a function returning a vector can't do.
template <typename Sample>
std::vector<std::uint8_t> EncodeAll(const std::vector<Sample>& samples) {
  std::vector<std::uint8_t> out(delta::MaxEncodedSize(samples.size(), 8 * sizeof(Sample)));
  const auto r = delta::EncodeFrame(samples.data(), samples.size(), out.data(), out.size());
  EXPECT_EQ(r.status, EncodeStatus::Ok);
  out.resize(r.bytes);
  return out;
}

// Decodes a whole stream from bit 0 with a previous sample of 0, the state a frame starts from. If
// the caller passes `ok`, it receives the decoder's result; otherwise a failure shows only through
// the samples returned.
template <typename Sample>
std::vector<Sample> DecodeAll(const std::vector<std::uint8_t>& bytes, bool* ok = nullptr) {
  delta::DecoderState<Sample> state{true, static_cast<std::uint8_t>(8 * sizeof(Sample)), 0, 0};
  // The shortest code has 2 bits, so one byte holds at most 4 samples. The extra slot makes the
  // input run out before the count does, and keeps the array non-empty for an empty stream: 2
  // bytes give 9 slots, of which {1, 3, 0} fills 3.
  std::vector<Sample> samples(bytes.size() * 4 + 1);
  std::size_t count = samples.size();
  std::size_t length = bytes.size();
  const bool result = delta::Decode(state, samples.data(), &count, bytes.data(), &length);
  if (ok) *ok = result;
  samples.resize(count);
  return samples;
}

// The encoder runs in constant expressions (its bit reversal included): a
// frame encoded at compile time has the bytes of the worked vectors.
template <typename Sample, std::size_t N, std::size_t M>
constexpr bool EncodesAtCompileTime(const Sample (&samples)[N], const std::uint8_t (&expected)[M]) {
  // One byte more than expected, so that an encoder producing too much shows up as a wrong byte
  // count rather than as a full output area.
  std::uint8_t out[M + 1] = {};
  const delta::EncodeResult r = delta::EncodeFrame(samples, N, out, M + 1);
  if (r.status != EncodeStatus::Ok || r.samples != N || r.bytes != M) return false;
  for (std::size_t i = 0; i < M; ++i)
    if (out[i] != expected[i]) return false;
  return true;
}
// The same check for EncodeValues, which takes 64-bit values and the width as an argument instead
// of deriving it from the sample type.
template <std::size_t N, std::size_t M>
constexpr bool ValuesEncodeAtCompileTime(const std::int64_t (&values)[N], int width, const std::uint8_t (&expected)[M]) {
  std::uint8_t out[M + 1] = {};
  const delta::EncodeResult r = delta::EncodeValues(values, N, width, out, M + 1);
  if (r.status != EncodeStatus::Ok || r.samples != N || r.bytes != M) return false;
  for (std::size_t i = 0; i < M; ++i)
    if (out[i] != expected[i]) return false;
  return true;
}
// Steps +1, +2, -3 take 3 + 5 + 5 = 13 bits, filled up with three zero bits to 2 bytes.
constexpr std::uint8_t kSmallBytes[] = {0x2A, 0x1D};
// Steps -1 and +1 take 3 bits each, then the escape code takes 12 and carries the sample 156
// itself, not the step: 18 bits in 3 bytes.
constexpr std::uint8_t kWrapBytes[] = {0x56, 0xE6, 0x00};
// Here -100 goes out as a 13-bit class 7 code, 19 bits in all. Widths 16 and 32 share these bytes
// because their escape codes, 20 and 36 bits, are both longer than that.
constexpr std::uint8_t kNegativeBytes[] = {0x16, 0x38, 0x01};
constexpr std::uint8_t kSmall8[] = {1, 3, 0};
constexpr std::uint8_t kWrap8[] = {255, 0, 156};
constexpr std::int32_t kNegative32[] = {-1, 0, -100};
constexpr std::int64_t kNegativeValues[] = {-1, 0, -100};
static_assert(EncodesAtCompileTime(kSmall8, kSmallBytes));
static_assert(EncodesAtCompileTime(kWrap8, kWrapBytes));
static_assert(EncodesAtCompileTime(kNegative32, kNegativeBytes));
static_assert(ValuesEncodeAtCompileTime(kNegativeValues, 16, kNegativeBytes));

TEST(Encoder, WorkedVectors) {
  using B = std::vector<std::uint8_t>;
  EXPECT_EQ(EncodeAll<std::uint8_t>({1, 3, 0}), (B{0x2A, 0x1D}));
  EXPECT_EQ(EncodeAll<std::int16_t>({1, 3, 0}), (B{0x2A, 0x1D}));
  EXPECT_EQ(EncodeAll<std::int32_t>({1, 3, 0}), (B{0x2A, 0x1D}));
  // At width 8, 250 from 0 is a step of -6 (class 3, 6 bits), not the 12-bit
  // escape; and -100 takes the escape code (12 bits) rather than class 7 (13).
  EXPECT_EQ(EncodeAll<std::uint8_t>({250, 4}), (B{0x1C, 0x12}));
  EXPECT_EQ(EncodeAll<std::uint8_t>({255, 0, 156}), (B{0x56, 0xE6, 0x00}));
  EXPECT_EQ(DecodeAll<std::uint8_t>({0x56, 0xE6, 0x00}), (std::vector<std::uint8_t>{255, 0, 156}));
  EXPECT_EQ(EncodeAll<std::int16_t>({-1, 0, -100}), (B{0x16, 0x38, 0x01}));
  EXPECT_EQ(EncodeAll<std::int32_t>({-1, 0, -100}), (B{0x16, 0x38, 0x01}));
  // An empty series gives no bytes at all: there is no header or end mark.
  EXPECT_EQ(EncodeAll<std::uint8_t>({}), B{});
  // A step of 128 at width 8 has no class in reach: the escape code carries it.
  EXPECT_EQ(DecodeAll<std::uint8_t>(EncodeAll<std::uint8_t>({128, 0, 128})), (std::vector<std::uint8_t>{128, 0, 128}));
}

// The shortest length over every code a decoder of `width` recognises for a
// step (by brute force over the class table) and the escape code.
int BruteShortest(std::int64_t step, int width) {
  // 64-bit arithmetic, since 2^32 must be representable at width 32.
  const std::int64_t modulus = std::int64_t{1} << width;
  // Brings the step into [-modulus/2, modulus/2). The second remainder is needed because % keeps
  // the sign of a negative operand: at width 8, -1 becomes 255 here and the next line turns it
  // back into -1, while 255 ends up as -1 too.
  std::int64_t s = ((step % modulus) + modulus) % modulus;
  if (s >= modulus / 2) s -= modulus;
  // The escape code can carry any sample, so it is the upper bound that a class has to beat.
  int best = delta::EscapeLength(width);
  for (int c = 0; c < delta::kClassCount; ++c) {
    if (!delta::ClassInReach(c, width)) continue;
    // Class c holds the magnitudes from 2^(c-1) to 2^c - 1, for example 64 to 127 for class 7;
    // classes 0 and 1 hold just 0 and 1.
    const std::int64_t lo = c == 0 ? 0 : (c == 1 ? 1 : std::int64_t{1} << (c - 1));
    const std::int64_t hi = c == 0 ? 0 : (c == 1 ? 1 : (std::int64_t{1} << c) - 1);
    // Samples wrap at the width, so steps that differ by the modulus lead to the same sample, and
    // a code for any of them would do. For 128 at width 8 the candidates are -128, -384 and 128.
    for (std::int64_t v : {s, s - modulus, s + modulus}) {
      const std::int64_t m = v < 0 ? -v : v;
      if (m >= lo && m <= hi && delta::kClassTable[c].code_length < best) best = delta::kClassTable[c].code_length;
    }
  }
  return best;
}

TEST(Encoder, ShortestCodeForEveryKindOfStep) {
  struct Case {
    int width;
    std::int64_t step;
    int length;
  };
  // The lengths are written out by hand and sit around the points where the choice changes. At
  // width 16, 2047 is the last magnitude of class 11 (19 bits) and 2048 already takes the 20-bit
  // escape; at width 32 the same change comes between 8388607 (34) and 8388608 (36).
  const Case cases[] = {
      {8, 0, 2},     {8, -1, 3},     {8, 1, 3},       {8, 63, 11},       {8, 64, 12},          {8, 127, 12},
      {8, 128, 12},  {8, -127, 12},  {8, -63, 11},    {8, 255, 3},       {16, 2047, 19},       {16, 2048, 20},
      {16, -2048, 20}, {16, 32767, 20}, {16, 1024, 19}, {32, 8388607, 34}, {32, 8388608, 36}, {32, -4194304, 34},
      {32, 65536, 26}, {32, 0x7FFFFFFF, 36},
  };
  // With a previous sample of 0, the sample is the step itself cut to the width, so -1 at width 8
  // is passed as 255.
  for (const Case& c : cases) {
    const auto code = delta::ShortestCode(0, static_cast<std::uint64_t>(c.step) & ((std::uint64_t{1} << c.width) - 1),
                                          c.width);
    EXPECT_EQ(code.length, c.length) << "width " << c.width << " step " << c.step;
    // Holds the brute-force search to the handwritten lengths as well, before the random cases
    // below rely on it alone.
    EXPECT_EQ(code.length, BruteShortest(c.step, c.width)) << "width " << c.width << " step " << c.step;
  }
  std::mt19937 rng(5);
  for (int width : {8, 16, 32}) {
    for (int i = 0; i < 20000; ++i) {
      // Draws the number of bits first, so that small steps come up often. Uniform steps at width
      // 32 would nearly all be too large for a class and test little but the escape code.
      const int bits = 1 + static_cast<int>(rng() % static_cast<unsigned>(width));
      const std::uint64_t step = (std::uint64_t{rng()} << 32 | rng()) & ((std::uint64_t{1} << bits) - 1);
      const std::uint64_t previous = rng() & ((std::uint64_t{1} << width) - 1);
      // The sum wraps as the decoder's does: at width 8, 200 plus a step of 100 gives the sample
      // 44.
      const std::uint64_t sample = (previous + step) & ((std::uint64_t{1} << width) - 1);
      ASSERT_EQ(delta::ShortestCode(previous, sample, width).length, BruteShortest(static_cast<std::int64_t>(step), width))
          << "width " << width << " step " << step;
    }
  }
}

// Carries no state; it exists so that the tests below run once for each sample type.
template <typename Sample>
class EncoderRoundTrip : public ::testing::Test {};
using SampleTypes = ::testing::Types<std::uint8_t, std::int16_t, std::int32_t>;
TYPED_TEST_SUITE(EncoderRoundTrip, SampleTypes);

TYPED_TEST(EncoderRoundTrip, RandomSeriesDecodeExactlyAndShortest) {
  using Sample = TypeParam;
  constexpr int kWidth = 8 * sizeof(Sample);
  for (SeriesKind kind : {SeriesKind::Quiet, SeriesKind::Noisy, SeriesKind::Mixed, SeriesKind::Wild}) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      const auto series = MakeSeries<Sample>(kind, 5000 * seed, seed, kWidth);
      const auto bytes = EncodeAll(series);
      bool ok = false;
      EXPECT_EQ(DecodeAll<Sample>(bytes, &ok), series);
      EXPECT_TRUE(ok);
      std::size_t bits = 0;
      // Starts at 0 like the decoder state in DecodeAll, so the first sample counts as a step from
      // 0.
      std::int64_t previous = 0;
      for (Sample s : series) {
        // Subtracts in 64 bits, because the difference of two 32-bit samples can overflow their
        // own type.
        bits += static_cast<std::size_t>(BruteShortest(static_cast<std::int64_t>(s) - previous, kWidth));
        previous = s;
      }
      // Rounds the sum of the shortest lengths up to whole bytes: 13 bits give (13 + 7) / 8 = 2.
      EXPECT_EQ(bytes.size(), (bits + 7) / 8);
    }
  }
}

// Encoding in pieces into small output areas gives the frame's bytes, and
// never writes past the area it is given.
TYPED_TEST(EncoderRoundTrip, ResumableIntoSmallAreas) {
  using Sample = TypeParam;
  constexpr int kWidth = 8 * sizeof(Sample);
  std::mt19937 rng(9);
  const auto series = MakeSeries<Sample>(SeriesKind::Mixed, 3000, 4, kWidth);
  const auto whole = EncodeAll(series);
  for (int round = 0; round < 20; ++round) {
    delta::TDeltaEncoder<Sample> encoder;
    // A width other than the sample type's is refused, and the refusal must not stop the correct
    // call that follows.
    ASSERT_FALSE(encoder.Initialization(kWidth == 8 ? 16 : 8));
    ASSERT_TRUE(encoder.Initialization(kWidth));
    std::vector<std::uint8_t> got;
    std::size_t next = 0;
    while (next < series.size()) {
      const std::size_t give = 1 + rng() % 40;
      const std::size_t n = std::min(give, series.size() - next);
      // From 0 to 11 bytes. With no room a call may take no sample at all; the loop then simply
      // offers the same samples again with a new capacity.
      const std::size_t capacity = rng() % 12;
      // The 16 bytes behind the stated capacity belong to the vector, so a write past the area is
      // seen as a changed 0xEE instead of corrupting memory.
      std::vector<std::uint8_t> area(capacity + 16, 0xEE);
      const auto r = encoder.Encode(series.data() + next, n, area.data(), capacity);
      for (std::size_t i = capacity; i < area.size(); ++i) ASSERT_EQ(area[i], 0xEE) << "written past the area";
      ASSERT_LE(r.bytes, capacity);
      ASSERT_EQ(r.status, r.samples == n ? EncodeStatus::Ok : EncodeStatus::OutputFull);
      got.insert(got.end(), area.begin(), area.begin() + static_cast<std::ptrdiff_t>(r.bytes));
      // Advances by the samples taken, not by those offered; whatever a full area left over is
      // offered again.
      next += r.samples;
    }
    // Bits that do not fill a byte stay in the encoder between calls, and Finish hands over the
    // last partial byte. It does not return 1 when there is none, and then nothing may be
    // appended.
    std::uint8_t last = 0;
    if (encoder.Finish(&last, 1) == 1) got.push_back(last);
    EXPECT_EQ(got, whole);
  }
}

TEST(Encoder, OutputFullAtTheExactBoundary) {
  const std::vector<std::uint8_t> series{1, 3, 0};  // 2A 1D: 13 bits
  std::uint8_t area[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  auto r = delta::EncodeFrame(series.data(), series.size(), area, 1);
  EXPECT_EQ(r.status, EncodeStatus::OutputFull);
  EXPECT_EQ(area[1], 0xEE);
  // The 13 bits fit exactly into 2 bytes, so the encoder must not ask for spare room.
  r = delta::EncodeFrame(series.data(), series.size(), area, 2);
  EXPECT_EQ(r.status, EncodeStatus::Ok);
  EXPECT_EQ(r.bytes, 2u);
  EXPECT_EQ(area[2], 0xEE);
}

TEST(Encoder, ValuesOutOfRangeAreRefusedWithTheirIndex) {
  struct Case {
    int width;
    std::vector<std::int64_t> values;
    EncodeStatus status;
    std::size_t index;
  };
  // Width 8 takes unsigned values, widths 16 and 32 signed ones. `index` is the position of the
  // first value refused, or the number of values when all are accepted; an unsupported width such
  // as 12 reports 0.
  const Case cases[] = {
      {8, {0, 255, 17}, EncodeStatus::Ok, 3},
      {8, {0, 256}, EncodeStatus::OutOfRange, 1},
      {8, {-1}, EncodeStatus::OutOfRange, 0},
      {16, {-32768, 32767}, EncodeStatus::Ok, 2},
      {16, {1, 2, 32768}, EncodeStatus::OutOfRange, 2},
      {16, {-32769}, EncodeStatus::OutOfRange, 0},
      {32, {-2147483648LL, 2147483647LL}, EncodeStatus::Ok, 2},
      {32, {0, 2147483648LL}, EncodeStatus::OutOfRange, 1},
      {12, {1}, EncodeStatus::NotSetUp, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out(64, 0xEE);
    const auto r = delta::EncodeValues(c.values.data(), c.values.size(), c.width, out.data(), out.size());
    EXPECT_EQ(r.status, c.status) << "width " << c.width;
    EXPECT_EQ(r.samples, c.index) << "width " << c.width;
    if (c.status != EncodeStatus::Ok) {
      EXPECT_EQ(out[0], 0xEE) << "nothing is written for a refused frame";
    }
  }
  const std::int64_t values[] = {-1, 0, -100};
  std::uint8_t out[3] = {};
  const auto r = delta::EncodeValues(values, 3, 32, out, 3);
  EXPECT_EQ(r.bytes, 3u);
  EXPECT_EQ(out[0], 0x16);
  EXPECT_EQ(out[2], 0x01);
}

// delta::Decode over streams and counts past 16 bits: one call equals the
// series, every outcome reports the same as a split into continued calls.
TEST(WideDecode, LongStreamsAndEveryOutcome) {
  const auto series = MakeSeries<std::int16_t>(SeriesKind::Noisy, 150000, 3, 16);
  auto bytes = EncodeAll(series);
  // Both the stream length and the count of 100000 below exceed what a 16-bit counter holds.
  ASSERT_GT(bytes.size(), 65535u * 2);
  EXPECT_EQ(DecodeAll<std::int16_t>(bytes), series);

  // Completed with a count in the middle, then continued from the resume byte.
  delta::DecoderState<std::int16_t> state{true, 16, 0, 0};
  std::vector<std::int16_t> out(series.size());
  std::size_t count = 100000;
  std::size_t length = bytes.size();
  ASSERT_TRUE(delta::Decode(state, out.data(), &count, bytes.data(), &length));
  EXPECT_EQ(count, 100000u);
  std::size_t rest = series.size() - 100000;
  // After a completed call `length` is the number of bytes left, counted from the byte to resume
  // in. That byte may be partly used, so the next call needs the same `state`, which keeps the bit
  // position and the previous sample.
  std::size_t at = bytes.size() - length;
  ASSERT_TRUE(delta::Decode(state, out.data() + 100000, &rest, bytes.data() + at, &length));
  EXPECT_EQ(rest, series.size() - 100000);
  EXPECT_EQ(out, series);

  // An invalid code far into the stream: the samples before it and the index
  // of the byte in which the last complete sample ended.
  const auto cut = delta::testing::Encode(std::vector<std::int16_t>(series.begin(), series.begin() + 120000), 16);
  std::vector<std::uint8_t> bad = cut.bytes;
  const std::size_t end_bit = cut.bit_count;
  bad.resize((end_bit + 21 + 7) / 8 + 1, 0);  // 21 zero bits: invalid at width 16
  // The earlier calls moved the state on; decoding from the first byte needs a fresh one.
  state = {true, 16, 0, 0};
  count = out.size();
  length = bad.size();
  EXPECT_FALSE(delta::Decode(state, out.data(), &count, bad.data(), &length));
  EXPECT_EQ(count, 120000u);
  // On an invalid code `length` is a byte index, not a remainder. The -1 picks the last bit of the
  // last complete sample: had it ended after 13 bits, the index would be 12 / 8 = 1.
  EXPECT_EQ(length, (end_bit - 1) / 8);

  // Exhausted: every sample, length 0.
  state = {true, 16, 0, 0};
  // Asks for more samples than the stream holds, so the input ends first; `out` grows to match
  // before the call.
  count = out.size() + 5;
  out.resize(count);
  length = bytes.size();
  EXPECT_TRUE(delta::Decode(state, out.data(), &count, bytes.data(), &length));
  EXPECT_EQ(count, series.size());
  EXPECT_EQ(length, 0u);
}

TEST(CodeReader, ReadsEveryKindOfCode) {
  const std::uint8_t vector[] = {0x2A, 0x1D};
  auto c = delta::ReadCode(vector, 2, 0, 8);
  EXPECT_EQ(c.kind, delta::CodeKind::Class);
  EXPECT_EQ(c.cls, 1);
  EXPECT_EQ(c.length, 3u);
  EXPECT_EQ(c.bits, 0b010u);
  EXPECT_EQ(c.step, 1);
  // Bits are read from the lowest up, so 0x1D begins 1, 0, 1, 1, 1: the class 2 prefix 101, then
  // 11 for -3.
  c = delta::ReadCode(vector, 2, 8, 8);
  EXPECT_EQ(c.cls, 2);
  EXPECT_EQ(c.step, -3);
  c = delta::ReadCode(vector, 2, 13, 8);  // three zero fill bits
  EXPECT_EQ(c.kind, delta::CodeKind::Truncated);
  EXPECT_EQ(c.length, 3u);

  // The low bits first give 1001, the escape prefix at this width, then 11111010, which is 250
  // with its highest bit first.
  const std::uint8_t escape[] = {0xF9, 0x85, 0x04};
  c = delta::ReadCode(escape, 3, 0, 8);
  EXPECT_EQ(c.kind, delta::CodeKind::Escape);
  EXPECT_EQ(c.raw, 250u);
  EXPECT_EQ(c.length, 12u);

  const std::uint8_t step128[] = {0x21, 0x00, 0x00};
  c = delta::ReadCode(step128, 3, 0, 8);
  EXPECT_EQ(c.kind, delta::CodeKind::Invalid);
  EXPECT_EQ(c.cls, 8);  // the prefix of class 8, beyond width 8's reach
  EXPECT_EQ(c.length, 13u);
  // The same bytes are a valid code once the width reaches class 8, so validity depends on the
  // width and not on the bits alone.
  c = delta::ReadCode(step128, 3, 0, 16);
  EXPECT_EQ(c.kind, delta::CodeKind::Class);
  EXPECT_EQ(c.step, 128);

  const std::uint8_t zeros[] = {0, 0, 0, 0};
  EXPECT_EQ(delta::ReadCode(zeros, 4, 0, 16).cls, 17);
  EXPECT_EQ(delta::ReadCode(zeros, 4, 0, 16).kind, delta::CodeKind::Invalid);
  // Class 17 starts at 2^16, so the all-zero suffix stands for 65536.
  EXPECT_EQ(delta::ReadCode(zeros, 4, 0, 32).step, 65536);
}

}  // namespace
