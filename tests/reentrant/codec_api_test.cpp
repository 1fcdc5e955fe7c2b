// The reentrant C library through its public header and its real shared
// library file: outcomes, resumption, one-shot functions, every error code
// and round trips at the three widths.
#include <gtest/gtest.h>

#include <morvela_codec.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "delta/encoder.h"
#include "delta/stream.h"
#include "delta_encoder.h"
#if defined(__linux__)
#include "guarded_buffer.h"
#endif

namespace {

using delta::testing::BitWriter;
using delta::testing::Encode;
using delta::testing::MakeSeries;
using delta::testing::SeriesKind;

// Pairs each sample type with its width in bits, so one typed test body can read both from its
// TypeParam. Width 8 uses unsigned samples while 16 and 32 use signed ones, which is why range
// checks and mask conversions further down differ by width.
struct Widths {
  // The width is given separately from the type because the C functions take it as a run-time
  // argument next to untyped sample pointers.
  template <typename S, unsigned W>
  struct Of {
    using Sample = S;
    // constexpr, so tests can copy it into constants of their own and use it as a random seed.
    static constexpr unsigned kWidth = W;
  };
};
using W8 = Widths::Of<std::uint8_t, 8>;
using W16 = Widths::Of<std::int16_t, 16>;
using W32 = Widths::Of<std::int32_t, 32>;

// An invalid code of the width (W + 5 bits no code begins with), or length 0
// at width 32, where every bit sequence begins with a code.
delta::Code InvalidCode(unsigned width) {
  // The length has to travel with the bits: the leading zeros of the literal are part of the code
  // but vanish from its value. 13 is 8 + 5, and the next line's 21 is 16 + 5.
  if (width == 8) return {0b0000001010101, 13};   // begins 000000
  if (width == 16) return {0b100000011111111111111, 21};  // begins 1000000
  // Length 0 is the marker callers test for before they expect an invalid outcome; the split test
  // passes the same empty code when it wants no tail.
  return {0, 0};
}

// The bytes of `series` encoded at its width, followed by `tail` (a code
// written after the series' codes, without padding in between).
template <typename Sample>
std::vector<std::uint8_t> Stream(const std::vector<Sample>& series, unsigned width, delta::Code tail,
                                 std::size_t* tail_bit) {
  // bit_count stops at the last code's end, before the padding of the last byte, so the tail can
  // follow directly.
  const auto enc = Encode(series, static_cast<int>(width));
  BitWriter w;
  // Copied bit by bit because the series may end inside a byte. Bits are taken lowest first: bit
  // 10 is bit 2 of byte 1.
  for (std::size_t i = 0; i < enc.bit_count; ++i) w.PutBit((enc.bytes[i / 8] >> (i % 8)) & 1u);
  *tail_bit = w.bit_count();
  // Written only after the bit count has been stored in *tail_bit, so the caller gets the offset
  // of the tail's first bit, which is the offset a decoder should report for an invalid code.
  w.Put(tail.bits, tail.length);
  return w.bytes();
}

// ---- version and status strings -------------------------------------------

TEST(CodecVersion, MacrosFunctionsAndProjectAgree) {
  // The first comparison ties the header to the version the build expects; the next two tie the
  // loaded library to the header, so a library built from another version fails here.
  EXPECT_STREQ(MORVELA_CODEC_VERSION_STRING, MORVELA_CODEC_EXPECTED_VERSION);
  EXPECT_STREQ(morvela_version_string(), MORVELA_CODEC_VERSION_STRING);
  EXPECT_EQ(morvela_version_number(), static_cast<unsigned>(MORVELA_CODEC_VERSION_NUMBER));
  // Version 1.2.3 would give 10203. Minor and patch have two decimal digits each, so the number
  // orders correctly only while both stay below 100.
  EXPECT_EQ(MORVELA_CODEC_VERSION_NUMBER,
            MORVELA_CODEC_VERSION_MAJOR * 10000 + MORVELA_CODEC_VERSION_MINOR * 100 + MORVELA_CODEC_VERSION_PATCH);
}

// Collects the words of each status in a set and checks that none is empty, shared with another
// code or equal to the answer for unknown codes.
TEST(CodecStatus, EveryCodeHasItsOwnWords) {
  // MORVELA_OK is left out on purpose: it equals MORVELA_COMPLETED, as the last check states, and
  // listing both would fail the test for shared words.
  const int codes[] = {MORVELA_COMPLETED,         MORVELA_EXHAUSTED,   MORVELA_INVALID_CODE,
                       MORVELA_ERROR_ARGUMENT,    MORVELA_ERROR_WIDTH, MORVELA_ERROR_MEMORY,
                       MORVELA_ERROR_OUTPUT_FULL, MORVELA_ERROR_RANGE, MORVELA_ERROR_STATE,
                       MORVELA_TRUNCATED};
  std::set<std::string> seen;
  // Kept as a std::string so the comparisons below are by content, not by pointer.
  const std::string unknown = morvela_status_string(12345);
  EXPECT_EQ(unknown, "unknown status");
  for (int code : codes) {
    const char* words = morvela_status_string(code);
    ASSERT_NE(words, nullptr) << code;
    EXPECT_FALSE(std::string(words).empty()) << code;
    EXPECT_NE(words, unknown) << code;
    // insert reports false in second when the words are already in the set, so two codes with one
    // text fail here.
    EXPECT_TRUE(seen.insert(words).second) << "shared words: " << words;
  }
  // The ends of int are included so that a lookup by index without a range check on both sides
  // would be noticed.
  for (int other : {4, -7, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
    EXPECT_EQ(morvela_status_string(other), unknown) << other;
  EXPECT_EQ(MORVELA_OK, MORVELA_COMPLETED);
}

// ---- outcomes ----------------------------------------------------------------

// Frames of known content at width 8: 171, 170, 170 (3 bytes, the rest of the
// last byte too short for a code).
const std::vector<std::uint8_t> kFrame8 = {0x59, 0xED, 0x01};

// Runs each row twice, once through morvela_decode_frame and once through a fresh decoder, and
// expects the same status, samples and invalid bit from both.
TEST(CodecOutcomes, Table) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    // The room offered for samples, which is also the number of samples that ends the call as
    // completed.
    std::size_t wanted;
    morvela_status status;
    std::vector<std::uint8_t> samples;
    std::size_t length_after;  // morvela_decode's *length out
  };
  // With the same three bytes, 2 wanted samples leave 2 bytes, 3 leave 1, and 10 run out and leave
  // 0. An exhausted call leaves no bytes even when the data ends in an incomplete code, as the
  // single byte 0x01 shows. With 0 wanted the call completes without taking a byte.
  const Case cases[] = {
      {"whole frame ends exhausted", kFrame8, 10, MORVELA_EXHAUSTED, {171, 170, 170}, 0},
      {"count reached first", kFrame8, 2, MORVELA_COMPLETED, {171, 170}, 2},
      {"count reached at the data's last code", kFrame8, 3, MORVELA_COMPLETED, {171, 170, 170}, 1},
      {"nothing wanted", kFrame8, 0, MORVELA_COMPLETED, {}, 3},
      {"no data", {}, 4, MORVELA_EXHAUSTED, {}, 0},
      {"fewer bits than a code", {0x01}, 4, MORVELA_EXHAUSTED, {}, 0},
      {"invalid code first", {0x00, 0x00}, 4, MORVELA_INVALID_CODE, {}, 0},
      {"invalid code after two samples", {0x59, 0x6D, 0x00, 0x00}, 9, MORVELA_INVALID_CODE, {171, 170}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One shot.
    std::vector<std::uint8_t> out(c.wanted + 1, 0xEE);
    // 99 and 777 are marks: count must be overwritten in each row, while the invalid bit may
    // change only when an invalid code is met.
    std::size_t count = 99;
    std::uint64_t bad = 777;
    // The last argument is the number of threads; 1 keeps this call the plain sequential case.
    EXPECT_EQ(morvela_decode_frame(8, c.data.data(), c.data.size(), out.data(), c.wanted, &count, &bad, 1), c.status);
    ASSERT_EQ(count, c.samples.size());
    EXPECT_TRUE(std::equal(c.samples.begin(), c.samples.end(), out.begin()));
    // out has one element more than was offered, so this index exists even when all wanted samples
    // arrive.
    EXPECT_EQ(out[count], 0xEE) << "written past the samples";
    // Through a decoder.
    morvela_decoder* d = nullptr;
    ASSERT_EQ(morvela_decoder_create(8, &d), MORVELA_OK);
    // Filled again so that samples left by the one-shot call can't make the decoder's result look
    // right.
    std::fill(out.begin(), out.end(), 0xEE);
    // Here count and length are both input and output: room and bytes offered going in, samples
    // written and bytes left over coming out.
    count = c.wanted;
    std::size_t length = c.data.size();
    std::uint64_t bad2 = 777;
    EXPECT_EQ(morvela_decode(d, out.data(), &count, c.data.data(), &length, &bad2), c.status);
    ASSERT_EQ(count, c.samples.size());
    EXPECT_TRUE(std::equal(c.samples.begin(), c.samples.end(), out.begin()));
    EXPECT_EQ(out[count], 0xEE);
    EXPECT_EQ(length, c.length_after);
    if (c.status == MORVELA_INVALID_CODE) {
      // Both ways must name the same bit, and the decoder's position must stay there: at the first
      // bit of the invalid code, not behind it.
      EXPECT_EQ(bad, bad2);
      std::uint64_t pos = 0;
      ASSERT_EQ(morvela_decoder_position(d, &pos), MORVELA_OK);
      EXPECT_EQ(pos, bad);
    } else {
      // Still the mark set before the call: the output is left alone for outcomes other than an
      // invalid code.
      EXPECT_EQ(bad, 777u) << "invalid_bit written without an invalid code";
      EXPECT_EQ(bad2, 777u);
    }
    morvela_decoder_free(d);
  }
}

// Holds no state; it exists so that each TYPED_TEST below runs once for each of the three widths.
template <typename T>
class CodecWidth : public ::testing::Test {};
using WidthTypes = ::testing::Types<W8, W16, W32>;
TYPED_TEST_SUITE(CodecWidth, WidthTypes);

// Puts an invalid code after the first 0, 1, 2 and so on up to all 40 samples, so that it starts
// at many different bit offsets within a byte.
TYPED_TEST(CodecWidth, InvalidCodeBitOffsetAtEveryPosition) {
  using Sample = typename TypeParam::Sample;
  constexpr unsigned kWidth = TypeParam::kWidth;
  if (InvalidCode(kWidth).length == 0) GTEST_SKIP() << "no invalid code exists at width 32";
  const auto series = MakeSeries<Sample>(SeriesKind::Mixed, 40, 3, kWidth);
  // The bound is inclusive: the last round has the invalid code after the complete series, and
  // round 0 has it as the very first code.
  for (std::size_t at = 0; at <= series.size(); ++at) {
    const std::vector<Sample> head(series.begin(), series.begin() + static_cast<std::ptrdiff_t>(at));
    std::size_t bad_at = 0;
    const auto bytes = Stream(head, kWidth, InvalidCode(kWidth), &bad_at);
    // Eight places more than the longest head, so the call can't complete by filling the output
    // before it reaches the invalid code.
    std::vector<Sample> out(series.size() + 8);
    std::size_t count = 0;
    std::uint64_t bad = 0;
    ASSERT_EQ(morvela_decode_frame(kWidth, bytes.data(), bytes.size(), out.data(), out.size(), &count, &bad, 0),
              MORVELA_INVALID_CODE);
    EXPECT_EQ(count, at);
    // bad_at was measured while the stream was being written, so the expected offset doesn't come
    // from the decoder under test.
    EXPECT_EQ(bad, bad_at);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));
  }
}

// ---- resumption ---------------------------------------------------------------

// Each call's bytes and samples array: on Linux both end at a guard page
// (the bytes read-only), so a read past *length or a write past *count stops
// the test at once; elsewhere plain vectors.
class CallAreas {
 public:
  // Returns room for n samples. The pointer is good only until the next call of Samples, which
  // reuses or reallocates the same memory.
  template <typename Sample>
  Sample* Samples(std::size_t n) {
#if defined(__linux__)
    return samples_.Tail<Sample>(n);
#else
    // Reserves n * sizeof(Sample) elements of eight bytes, far more than needed; the extra one
    // keeps the vector from being empty when n is 0.
    plain_samples_.assign(n * sizeof(Sample) + 1, 0);
    return reinterpret_cast<Sample*>(plain_samples_.data());
#endif
  }
  // Hands out a copy of the bytes, so the caller may change its own vector afterwards. The copy is
  // replaced by the next call.
  const std::uint8_t* Bytes(const std::vector<std::uint8_t>& bytes) {
#if defined(__linux__)
    return bytes_.CopyToTail(bytes.data(), bytes.size());
#else
    plain_bytes_ = bytes;
    return plain_bytes_.data();
#endif
  }

 private:
#if defined(__linux__)
  // The largest request for samples is 49 of four bytes, 196 bytes in all; the byte area must be
  // able to hold a whole encoded stream of up to 1500 samples.
  delta::testing::GuardedBuffer samples_{1 << 16};
  delta::testing::GuardedBuffer bytes_{1 << 16, delta::testing::GuardedBuffer::Access::ReadOnly};
#else
  // Elements of 64 bits, so that the storage is aligned for each of the sample types it is cast
  // to.
  std::vector<std::uint64_t> plain_samples_;
  std::vector<std::uint8_t> plain_bytes_;
#endif
};

// Decodes `bytes` through one decoder as a program reading a stream in pieces
// would: random amounts of new bytes appended to what the last call left,
// random counts wanted. Returns the status that ended it (exhausted after the
// last byte, or invalid), with every sample and the invalid bit.
template <typename Sample>
morvela_status DecodeInPieces(unsigned width, const std::vector<std::uint8_t>& bytes, std::mt19937& rng,
                              std::vector<Sample>* samples, std::uint64_t* bad) {
  // Static, so the areas are set up once for each sample type and reused by the many calls instead
  // of being created for each split.
  static CallAreas areas;
  morvela_decoder* d = nullptr;
  EXPECT_EQ(morvela_decoder_create(width, &d), MORVELA_OK);
  std::vector<std::uint8_t> pending;
  std::size_t fed = 0;
  morvela_status last = MORVELA_COMPLETED;
  // The limit only stops a decoder that makes no progress. In that case the status returned is
  // still completed, which the caller does not accept as an ending.
  for (int guard = 0; guard < 1000000; ++guard) {
    // About a third of the draws add up to 149 bytes, the others 0 to 4. That gives long runs,
    // codes cut across several calls, and calls without a new byte.
    const std::size_t more = std::min<std::size_t>(bytes.size() - fed, rng() % 3 == 0 ? rng() % 150 : rng() % 5);
    pending.insert(pending.end(), bytes.begin() + static_cast<std::ptrdiff_t>(fed),
                   bytes.begin() + static_cast<std::ptrdiff_t>(fed + more));
    fed += more;
    // At least a quarter of the calls want no samples; such a call must complete and lose nothing.
    const std::size_t wanted = rng() % 4 == 0 ? 0 : rng() % 50;
    Sample* out = areas.Samples<Sample>(wanted);
    std::size_t count = wanted;
    std::size_t length = pending.size();
    // The bytes are copied to a fresh place for each call, so a decoder that kept a pointer into
    // earlier data would be found out.
    last = morvela_decode(d, out, &count, areas.Bytes(pending), &length, bad);
    EXPECT_LE(count, wanted);
    // Done before the status is looked at, because samples decoded ahead of an invalid code or of
    // the data's end count as well.
    samples->insert(samples->end(), out, out + count);
    if (last == MORVELA_INVALID_CODE) break;
    if (last == MORVELA_COMPLETED) {
      EXPECT_EQ(count, wanted);
      EXPECT_LE(length, pending.size());
      // length is now the number of bytes not taken, and they are the last ones. With 10 pending
      // and length 3, the first 7 are erased and the 3 go in front of the next new bytes.
      pending.erase(pending.begin(), pending.end() - static_cast<std::ptrdiff_t>(length));
    } else {
      EXPECT_EQ(last, MORVELA_EXHAUSTED);
      // Exhausted means the decoder took everything, including the start of a code it will finish
      // later, so offering those bytes again would duplicate them.
      EXPECT_EQ(length, 0u);
      pending.clear();
      // Being exhausted ends the loop only when no bytes remain to be fed; otherwise the next
      // round brings more. A completed call never ends it, since samples may still be waiting.
      if (fed == bytes.size()) break;
    }
  }
  morvela_decoder_free(d);
  return last;
}

// Decodes each stream in one call first, checks that against the source series, and then uses it
// as the reference for five random splits.
TYPED_TEST(CodecWidth, RandomSplitsGiveTheSamplesOfOneCall) {
  using Sample = typename TypeParam::Sample;
  constexpr unsigned kWidth = TypeParam::kWidth;
  // A fixed seed for each width makes a failing round repeat exactly.
  std::mt19937 rng(kWidth);
  for (int round = 0; round < 60; ++round) {
    const auto kind = static_cast<SeriesKind>(round % 4);
    const auto series = MakeSeries<Sample>(kind, 1 + rng() % 1500, static_cast<std::uint32_t>(round), kWidth);
    // Every third round ends on an invalid code. Since the kinds change with period 4, each kind
    // meets both endings within 12 rounds.
    const bool with_invalid = InvalidCode(kWidth).length != 0 && round % 3 == 0;
    std::size_t bad_at = 0;
    const auto bytes = Stream(series, kWidth, with_invalid ? InvalidCode(kWidth) : delta::Code{0, 0}, &bad_at);

    // Sized by the library's own bound, so the test also relies on that bound being large enough
    // for the stream.
    std::vector<Sample> whole(morvela_decode_bound(bytes.size()));
    std::size_t count = 0;
    std::uint64_t bad_whole = 0;
    const morvela_status one = morvela_decode_frame(kWidth, bytes.data(), bytes.size(), whole.data(), whole.size(),
                                                    &count, &bad_whole, 1);
    ASSERT_EQ(one, with_invalid ? MORVELA_INVALID_CODE : MORVELA_EXHAUSTED);
    whole.resize(count);
    // Without this check, a fault shared by the one-shot and the piecewise path would go unnoticed
    // below.
    ASSERT_EQ(whole, series);
    if (with_invalid) {
      ASSERT_EQ(bad_whole, bad_at);
    }

    for (int split = 0; split < 5; ++split) {
      std::vector<Sample> pieces;
      std::uint64_t bad = 0;
      // The generator runs on from split to split, so the five divisions of one stream differ.
      ASSERT_EQ(DecodeInPieces<Sample>(kWidth, bytes, rng, &pieces, &bad), one) << "round " << round;
      ASSERT_EQ(pieces, whole) << "round " << round << " split " << split;
      if (with_invalid) {
        EXPECT_EQ(bad, bad_whole);
      }
    }
  }
}

TYPED_TEST(CodecWidth, LongStreamInLargeCallsAndPosition) {
  // Streams longer than the library's internal pieces, fed in large uneven
  // calls: the same samples, and the position at the end is the stream's
  // last complete code.
  using Sample = typename TypeParam::Sample;
  constexpr unsigned kWidth = TypeParam::kWidth;
  const auto series = MakeSeries<Sample>(SeriesKind::Mixed, 200000, 9, kWidth);
  const auto enc = Encode(series, static_cast<int>(kWidth));
  morvela_decoder* d = nullptr;
  ASSERT_EQ(morvela_decoder_create(kWidth, &d), MORVELA_OK);
  EXPECT_EQ(morvela_decoder_width(d), kWidth);
  std::vector<Sample> got;
  // Larger than the whole series of 200000, so a call can't stop because the output is full and
  // must end exhausted.
  std::vector<Sample> out(300000);
  std::mt19937 rng(5);
  std::size_t at = 0;
  while (at < enc.bytes.size()) {
    const std::size_t take = std::min<std::size_t>(enc.bytes.size() - at, 1 + rng() % 70000);
    std::size_t count = out.size();
    std::size_t length = take;
    // Being exhausted, the call has used all of take, so the offset can advance by it with no
    // leftover to carry. The position of an invalid code is optional and passed as NULL.
    ASSERT_EQ(morvela_decode(d, out.data(), &count, enc.bytes.data() + at, &length, nullptr), MORVELA_EXHAUSTED);
    got.insert(got.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count));
    at += take;
  }
  EXPECT_EQ(got, series);
  std::uint64_t pos = 0;
  ASSERT_EQ(morvela_decoder_position(d, &pos), MORVELA_OK);
  // The position counts bits of complete codes from the start of the stream, so the padding of the
  // last byte isn't part of it.
  EXPECT_EQ(pos, enc.code_end.back());
  ASSERT_EQ(morvela_decoder_reset(d), MORVELA_OK);
  ASSERT_EQ(morvela_decoder_position(d, &pos), MORVELA_OK);
  EXPECT_EQ(pos, 0u);
  morvela_decoder_free(d);
}

TYPED_TEST(CodecWidth, OneFrameOnSeveralThreadsGivesTheSamplesOfOne) {
  // A long frame decoded with 1, 2, 3 and all threads: identical samples and
  // outcomes, also when the frame ends on an invalid code or the count stops
  // it in the middle.
  using Sample = typename TypeParam::Sample;
  constexpr unsigned kWidth = TypeParam::kWidth;
  const auto series = MakeSeries<Sample>(SeriesKind::Mixed, 400000, 21, kWidth);
  auto bytes = Encode(series, static_cast<int>(kWidth)).bytes;
  std::vector<std::uint8_t> broken = bytes;
  broken.resize(bytes.size() + 8, 0);  // zero bits: invalid at widths 8 and 16, steps of 65536 at 32
  for (const auto* frame : {&bytes, &broken}) {
    // The first capacity lets the data end the call; the second, 200000 of 400000 samples, makes
    // the count end it in the middle of the frame.
    for (std::size_t capacity : {morvela_decode_bound(frame->size()), series.size() / 2}) {
      // Starts as zeros, like the array of each threaded run, so the comparison of whole arrays
      // also shows samples written beyond the reported count.
      std::vector<Sample> one(capacity);
      std::size_t count_one = 0;
      std::uint64_t bad_one = 0;
      const morvela_status status_one = morvela_decode_frame(kWidth, frame->data(), frame->size(), one.data(),
                                                             capacity, &count_one, &bad_one, 1);
      // 0 asks for all threads; the result with 1 thread is the reference.
      for (unsigned threads : {2u, 3u, 0u}) {
        std::vector<Sample> many(capacity);
        std::size_t count = 0;
        std::uint64_t bad = 0;
        EXPECT_EQ(morvela_decode_frame(kWidth, frame->data(), frame->size(), many.data(), capacity, &count, &bad,
                                       threads),
                  status_one)
            << threads << " threads";
        EXPECT_EQ(count, count_one);
        // The offset is compared only here because in the other outcomes it isn't written and both
        // variables keep their initial 0.
        if (status_one == MORVELA_INVALID_CODE) {
          EXPECT_EQ(bad, bad_one);
        }
        EXPECT_TRUE(many == one) << threads << " threads";
      }
    }
  }
}

// After an invalid code the decoder refuses further data with a state error until it is reset; the
// reset makes it usable for a new stream.
TEST(CodecDecoder, InvalidCodeStopsTheStreamUntilReset) {
  morvela_decoder* d = nullptr;
  ASSERT_EQ(morvela_decoder_create(8, &d), MORVELA_OK);
  const std::uint8_t bad[] = {0x00, 0x00};
  std::uint8_t out[8];
  std::size_t count = 8, length = sizeof bad;
  ASSERT_EQ(morvela_decode(d, out, &count, bad, &length, nullptr), MORVELA_INVALID_CODE);
  count = 8;
  length = kFrame8.size();
  EXPECT_EQ(morvela_decode(d, out, &count, kFrame8.data(), &length, nullptr), MORVELA_ERROR_STATE);
  // The refused call must leave count and length as they were. The call after the reset depends on
  // it, since it passes the same two variables without setting them again.
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(length, kFrame8.size());
  ASSERT_EQ(morvela_decoder_reset(d), MORVELA_OK);
  EXPECT_EQ(morvela_decode(d, out, &count, kFrame8.data(), &length, nullptr), MORVELA_EXHAUSTED);
  EXPECT_EQ(count, 3u);
  morvela_decoder_free(d);
}

// ---- encoding -----------------------------------------------------------------

TYPED_TEST(CodecWidth, RoundTripsAreExactAndShortest) {
  using Sample = typename TypeParam::Sample;
  // Each round encodes one series in three ways, from 64-bit values, from a frame of samples and
  // through a streaming encoder, compares the bytes, and decodes them back.
  constexpr unsigned kWidth = TypeParam::kWidth;
  std::mt19937 rng(kWidth * 7);
  for (int round = 0; round < 80; ++round) {
    const auto kind = static_cast<SeriesKind>(round % 4);  // Wild: wrap-around and escapes everywhere
    // The length may be 0, so the empty series goes through all three encoders too.
    const auto series = MakeSeries<Sample>(kind, rng() % 300, static_cast<std::uint32_t>(round + 100), kWidth);
    const std::vector<std::int64_t> values(series.begin(), series.end());
    const std::size_t bound = morvela_encode_bound(kWidth, series.size());

    // One byte more than the capacity passed on, to notice a write beyond the bound. The 999 set
    // below plays the same part for the index, which a successful call leaves alone.
    std::vector<std::uint8_t> by_values(bound + 1, 0xEE);
    std::size_t written = 0, bad_index = 999;
    ASSERT_EQ(morvela_encode_values(kWidth, values.data(), values.size(), by_values.data(), bound, &written,
                                    &bad_index),
              MORVELA_OK);
    EXPECT_EQ(bad_index, 999u);
    EXPECT_EQ(by_values[bound], 0xEE);
    by_values.resize(written);

    // The shortest length: the sum of the shortest codes, padded.
    std::size_t bits = 0;
    // The first sample is coded as a step from 0, so the sum has to start from there as well.
    std::uint64_t prev = 0;
    const std::uint64_t mask = (std::uint64_t{1} << kWidth) - 1;
    for (Sample s : series) {
      // Converted to unsigned before widening, so that -1 at width 16 becomes 65535 rather than a
      // 64-bit value with all its upper bits set.
      const std::uint64_t cur = static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<Sample>>(s)) & mask;
      bits += static_cast<std::size_t>(delta::ShortestCode(prev, cur, static_cast<int>(kWidth)).length);
      prev = cur;
    }
    // Rounds up to whole bytes: 17 bits need (17 + 7) / 8 = 3.
    EXPECT_EQ(written, (bits + 7) / 8);

    std::vector<std::uint8_t> by_frame(bound);
    std::size_t frame_written = 0;
    ASSERT_EQ(morvela_encode_frame(kWidth, series.data(), series.size(), by_frame.data(), bound, &frame_written),
              MORVELA_OK);
    by_frame.resize(frame_written);
    EXPECT_EQ(by_frame, by_values);

    // A streaming encoder over random pieces and small output areas.
    morvela_encoder* e = nullptr;
    ASSERT_EQ(morvela_encoder_create(kWidth, &e), MORVELA_OK);
    std::vector<std::uint8_t> streamed;
    std::size_t at = 0;
    while (at < series.size()) {
      const std::size_t piece = std::min<std::size_t>(series.size() - at, 1 + rng() % 20);
      std::uint8_t out[16];
      // From 0 to 15 bytes, so a call often runs out of room, sometimes before its first whole
      // byte. The loop then goes on from the samples consumed, with a newly drawn capacity.
      const std::size_t capacity = rng() % sizeof out;
      std::size_t consumed = 0, got = 0;
      const morvela_status s = morvela_encode(e, series.data() + at, piece, out, capacity, &consumed, &got);
      ASSERT_TRUE(s == MORVELA_OK || s == MORVELA_ERROR_OUTPUT_FULL) << s;
      if (s == MORVELA_OK) {
        EXPECT_EQ(consumed, piece);
      } else {
        // A full output means at least one sample was left over, and it has to be offered again.
        EXPECT_LT(consumed, piece);
      }
      ASSERT_LE(got, capacity);
      streamed.insert(streamed.end(), out, out + got);
      at += consumed;
    }
    std::uint8_t last = 0;
    std::size_t got = 0;
    // One byte is enough: complete bytes have been handed out already, and only the bits of an
    // unfinished one are still held. For an empty series nothing is held and got stays 0.
    ASSERT_EQ(morvela_encode_finish(e, &last, 1, &got), MORVELA_OK);
    streamed.insert(streamed.end(), &last, &last + got);
    EXPECT_EQ(streamed, by_values);
    morvela_encoder_free(e);

    // And back.
    std::vector<Sample> decoded(morvela_decode_bound(by_values.size()));
    std::size_t count = 0;
    // The room is the decode bound. If the series fills it exactly, as an empty one does with 0 of
    // 0, the count ends the call and the status is completed; otherwise the data runs out first.
    ASSERT_EQ(morvela_decode_frame(kWidth, by_values.data(), by_values.size(), decoded.data(), decoded.size(),
                                   &count, nullptr, 0),
              series.size() == morvela_decode_bound(by_values.size()) ? MORVELA_COMPLETED : MORVELA_EXHAUSTED);
    decoded.resize(count);
    EXPECT_EQ(decoded, series) << "round " << round;
  }
}

// Encodes the same three samples twice with one encoder. The bytes can be equal only if finish
// clears both the held bits and the previous sample.
TEST(CodecEncoder, FinishStartsANewFrame) {
  morvela_encoder* e = nullptr;
  ASSERT_EQ(morvela_encoder_create(16, &e), MORVELA_OK);
  const std::int16_t a[] = {5, -3, 300};
  std::uint8_t out[32];
  std::size_t consumed = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0;
  ASSERT_EQ(morvela_encode(e, a, 3, out, sizeof out, &consumed, &w1), MORVELA_OK);
  ASSERT_EQ(morvela_encode_finish(e, out + w1, sizeof out - w1, &w2), MORVELA_OK);
  ASSERT_EQ(morvela_encode(e, a, 3, out + w1 + w2, sizeof out - w1 - w2, &consumed, &w3), MORVELA_OK);
  ASSERT_EQ(morvela_encode_finish(e, out + w1 + w2 + w3, sizeof out - w1 - w2 - w3, &w4), MORVELA_OK);
  ASSERT_EQ(w1 + w2, w3 + w4);
  EXPECT_EQ(0, std::memcmp(out, out + w1 + w2, w1 + w2)) << "the second frame starts from 0 again";
  // Finish with nothing held writes nothing, even into no room.
  std::size_t w5 = 9;
  EXPECT_EQ(morvela_encode_finish(e, nullptr, 0, &w5), MORVELA_OK);
  EXPECT_EQ(w5, 0u);
  // Reset drops held bits.
  ASSERT_EQ(morvela_encode(e, a, 1, nullptr, 0, &consumed, &w1), MORVELA_OK);  // 5: class 2, 5 bits held
  // The sample is accepted without any output room because its 5 bits don't fill a byte; they wait
  // in the encoder until the reset drops them.
  ASSERT_EQ(consumed, 1u);
  ASSERT_EQ(morvela_encoder_reset(e), MORVELA_OK);
  EXPECT_EQ(morvela_encode_finish(e, nullptr, 0, &w5), MORVELA_OK);
  EXPECT_EQ(w5, 0u);
  morvela_encoder_free(e);
}

// ---- errors -------------------------------------------------------------------

TEST(CodecErrors, NullArgumentsAreRefused) {
  morvela_decoder* d = nullptr;
  morvela_encoder* e = nullptr;
  ASSERT_EQ(morvela_decoder_create(8, &d), MORVELA_OK);
  ASSERT_EQ(morvela_encoder_create(8, &e), MORVELA_OK);
  std::uint8_t buf[16] = {};
  const std::uint8_t data[] = {0x59, 0xED, 0x01};
  const std::int64_t values[] = {1, 2};
  std::size_t n = 4, len = 3, w = 0, c = 0;
  std::uint64_t bit = 0;

  struct Case {
    const char* call;
    morvela_status status;
  };
  // The calls run while this array is being built, from top to bottom, and the loop below only
  // compares the stored results. They share n, len and both objects, so a refused call that
  // changed one would affect later rows.
  const Case cases[] = {
      {"decoder_create(out NULL)", morvela_decoder_create(8, nullptr)},
      {"decoder_reset(NULL)", morvela_decoder_reset(nullptr)},
      {"decoder_position(NULL, bit)", morvela_decoder_position(nullptr, &bit)},
      {"decoder_position(d, NULL)", morvela_decoder_position(d, nullptr)},
      {"decode(NULL decoder)", morvela_decode(nullptr, buf, &n, data, &len, nullptr)},
      {"decode(count NULL)", morvela_decode(d, buf, nullptr, data, &len, nullptr)},
      {"decode(length NULL)", morvela_decode(d, buf, &n, data, nullptr, nullptr)},
      {"decode(samples NULL, count 4)", morvela_decode(d, nullptr, &n, data, &len, nullptr)},
      {"decode(data NULL, length 3)", morvela_decode(d, buf, &n, nullptr, &len, nullptr)},
      {"decode_frame(count NULL)", morvela_decode_frame(8, data, 3, buf, 4, nullptr, nullptr, 1)},
      {"decode_frame(samples NULL)", morvela_decode_frame(8, data, 3, nullptr, 4, &c, nullptr, 1)},
      {"decode_frame(data NULL)", morvela_decode_frame(8, nullptr, 3, buf, 4, &c, nullptr, 1)},
      {"encoder_create(out NULL)", morvela_encoder_create(8, nullptr)},
      {"encoder_reset(NULL)", morvela_encoder_reset(nullptr)},
      {"encode(NULL encoder)", morvela_encode(nullptr, buf, 2, buf, 16, &c, &w)},
      {"encode(samples NULL)", morvela_encode(e, nullptr, 2, buf, 16, &c, &w)},
      {"encode(out NULL, capacity 16)", morvela_encode(e, buf, 2, nullptr, 16, &c, &w)},
      {"encode(consumed NULL)", morvela_encode(e, buf, 2, buf, 16, nullptr, &w)},
      {"encode(written NULL)", morvela_encode(e, buf, 2, buf, 16, &c, nullptr)},
      {"encode_finish(NULL)", morvela_encode_finish(nullptr, buf, 16, &w)},
      {"encode_finish(out NULL, capacity 16)", morvela_encode_finish(e, nullptr, 16, &w)},
      {"encode_finish(written NULL)", morvela_encode_finish(e, buf, 16, nullptr)},
      {"encode_frame(samples NULL)", morvela_encode_frame(8, nullptr, 2, buf, 16, &w)},
      {"encode_frame(out NULL)", morvela_encode_frame(8, buf, 2, nullptr, 16, &w)},
      {"encode_frame(written NULL)", morvela_encode_frame(8, buf, 2, buf, 16, nullptr)},
      {"encode_values(values NULL)", morvela_encode_values(8, nullptr, 2, buf, 16, &w, nullptr)},
      {"encode_values(out NULL)", morvela_encode_values(8, values, 2, nullptr, 16, &w, nullptr)},
      {"encode_values(written NULL)", morvela_encode_values(8, values, 2, buf, 16, nullptr, nullptr)},
  };
  for (const Case& c2 : cases) EXPECT_EQ(c2.status, MORVELA_ERROR_ARGUMENT) << c2.call;
  // Nothing changed by a refused decode.
  EXPECT_EQ(n, 4u);
  // Together with n this shows that the refused decode calls, which passed these variables as
  // inputs, wrote nothing back.
  EXPECT_EQ(len, 3u);
  // Empty areas may be NULL.
  n = 0;
  len = 0;
  // With 0 samples wanted, the count is met before the lack of data matters, so the status is
  // completed; with 4 wanted and no data, the next call reports exhausted.
  EXPECT_EQ(morvela_decode(d, nullptr, &n, nullptr, &len, nullptr), MORVELA_COMPLETED);
  n = 4;
  EXPECT_EQ(morvela_decode(d, buf, &n, nullptr, &len, nullptr), MORVELA_EXHAUSTED);
  EXPECT_EQ(morvela_decode_frame(8, nullptr, 0, nullptr, 0, &c, nullptr, 1), MORVELA_COMPLETED);
  EXPECT_EQ(morvela_encode_frame(8, nullptr, 0, nullptr, 0, &w), MORVELA_OK);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(morvela_encode_values(8, nullptr, 0, nullptr, 0, &w, nullptr), MORVELA_OK);
  // Freeing NULL does nothing; the width of NULL is 0.
  morvela_decoder_free(nullptr);
  morvela_encoder_free(nullptr);
  // The only getter here that returns its value directly, so 0, which is no valid width, stands
  // for the missing decoder.
  EXPECT_EQ(morvela_decoder_width(nullptr), 0u);
  morvela_decoder_free(d);
  morvela_encoder_free(e);
}

TEST(CodecErrors, WidthsOtherThan8_16_32AreRefused) {
  for (unsigned width : {0u, 1u, 7u, 9u, 12u, 24u, 31u, 33u, 64u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(width);
    // Both handles start as non-null pointers that are never followed; a failing create has to set
    // them to NULL, so a caller can't go on to use or free a leftover.
    morvela_decoder* d = reinterpret_cast<morvela_decoder*>(&width);
    morvela_encoder* e = reinterpret_cast<morvela_encoder*>(&width);
    EXPECT_EQ(morvela_decoder_create(width, &d), MORVELA_ERROR_WIDTH);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(morvela_encoder_create(width, &e), MORVELA_ERROR_WIDTH);
    EXPECT_EQ(e, nullptr);
    std::uint8_t buf[16];
    std::size_t c = 5, w = 5;
    const std::int64_t values[] = {1};
    EXPECT_EQ(morvela_decode_frame(width, kFrame8.data(), 3, buf, 16, &c, nullptr, 1), MORVELA_ERROR_WIDTH);
    // Set from 5 to 0 even though the call failed, so the count can be used without looking at the
    // status.
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(morvela_encode_frame(width, buf, 1, buf, 16, &w), MORVELA_ERROR_WIDTH);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(morvela_encode_values(width, values, 1, buf, 16, &w, nullptr), MORVELA_ERROR_WIDTH);
    // This function has no status to return, so 0 reports the unknown width, even though 10
    // samples would need room.
    EXPECT_EQ(morvela_encode_bound(width, 10), 0u);
  }
}

TEST(CodecErrors, OutputTooSmall) {
  const std::int32_t samples[] = {1, 1000000, -7, 0, 123456789};
  std::uint8_t full[64];
  std::size_t need = 0;
  ASSERT_EQ(morvela_encode_frame(32, samples, 5, full, sizeof full, &need), MORVELA_OK);
  const std::vector<std::int64_t> values(std::begin(samples), std::end(samples));
  // Tries each capacity that is too small, from none at all to one byte less than needed.
  for (std::size_t capacity = 0; capacity < need; ++capacity) {
    SCOPED_TRACE(capacity);
    std::vector<std::uint8_t> out(capacity + 1, 0xEE);
    std::size_t w = 5;
    EXPECT_EQ(morvela_encode_frame(32, samples, 5, out.data(), capacity, &w), MORVELA_ERROR_OUTPUT_FULL);
    // A one-shot encode reports all or nothing: bytes that did fit aren't counted.
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(out[capacity], 0xEE) << "written past the area";
    w = 5;
    EXPECT_EQ(morvela_encode_values(32, values.data(), 5, out.data(), capacity, &w, nullptr),
              MORVELA_ERROR_OUTPUT_FULL);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(out[capacity], 0xEE);
  }
  // The streaming encoder: the sample that does not fit is named, the
  // bytes before it are whole, and the stream goes on with more room.
  morvela_encoder* e = nullptr;
  ASSERT_EQ(morvela_encoder_create(32, &e), MORVELA_OK);
  std::uint8_t out[64];
  std::size_t consumed = 0, w = 0;
  ASSERT_EQ(morvela_encode(e, samples, 5, out, 3, &consumed, &w), MORVELA_ERROR_OUTPUT_FULL);
  EXPECT_LT(consumed, 5u);
  EXPECT_LE(w, 3u);
  std::size_t consumed2 = 0, w2 = 0, w3 = 0;
  // Goes on at the first sample not consumed and right behind the bytes written, which works
  // because the encoder keeps its unfinished bits and previous sample after running out of room.
  ASSERT_EQ(morvela_encode(e, samples + consumed, 5 - consumed, out + w, sizeof out - w, &consumed2, &w2), MORVELA_OK);
  EXPECT_EQ(consumed + consumed2, 5u);
  // A held byte and no room to finish it.
  std::size_t w4 = 9;
  std::uint8_t dummy = 0;
  // If fewer bytes than the full frame have come out, the rest is an unfinished byte still inside
  // the encoder.
  const bool held = (w + w2) < need;
  if (held) {
    // The failed finish must keep the held bits, because the next one has to deliver them for the
    // total to match the one-shot frame.
    EXPECT_EQ(morvela_encode_finish(e, &dummy, 0, &w4), MORVELA_ERROR_OUTPUT_FULL);
    EXPECT_EQ(w4, 0u);
  }
  ASSERT_EQ(morvela_encode_finish(e, out + w + w2, sizeof out - w - w2, &w3), MORVELA_OK);
  ASSERT_EQ(w + w2 + w3, need);
  EXPECT_EQ(0, std::memcmp(out, full, need));
  morvela_encoder_free(e);
}

TEST(CodecErrors, ValuesOutOfRangeAreRefusedWithTheirIndex) {
  struct Case {
    unsigned width;
    std::vector<std::int64_t> values;
    // The first value that doesn't fit: in 3, 4, 5, 300, -5 at width 8 it is 3, although index 4
    // is out of range too.
    std::size_t bad_index;  // count when all fit
  };
  // Width 8 accepts 0 to 255, so -1 is refused there; widths 16 and 32 accept the signed ranges,
  // tested at both ends and one step beyond.
  const Case cases[] = {
      {8, {0, 255, 17}, 3},
      {8, {0, 255, 256}, 2},
      {8, {-1}, 0},
      {8, {3, 4, 5, 300, -5}, 3},
      {16, {-32768, 32767}, 2},
      {16, {1, 32768}, 1},
      {16, {1, 2, -32769}, 2},
      {32, {-2147483648LL, 2147483647LL}, 2},
      {32, {2147483648LL}, 0},
      {32, {0, 0, 0, -2147483649LL}, 3},
      {32, {std::numeric_limits<std::int64_t>::min()}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " bad " << c.bad_index);
    std::uint8_t out[64];
    std::memset(out, 0xEE, sizeof out);
    std::size_t w = 9, bad = 99;
    const morvela_status s = morvela_encode_values(c.width, c.values.data(), c.values.size(), out, sizeof out, &w, &bad);
    if (c.bad_index == c.values.size()) {
      EXPECT_EQ(s, MORVELA_OK);
      EXPECT_GT(w, 0u);
    } else {
      EXPECT_EQ(s, MORVELA_ERROR_RANGE);
      EXPECT_EQ(bad, c.bad_index);
      EXPECT_EQ(w, 0u);
      // Holds even when valid values come first, as with 0, 255, 256, so the range of the whole
      // series has to be checked before the first byte is written.
      EXPECT_EQ(out[0], 0xEE) << "nothing is written for a refused series";
      // The index is optional.
      EXPECT_EQ(morvela_encode_values(c.width, c.values.data(), c.values.size(), out, sizeof out, &w, nullptr),
                MORVELA_ERROR_RANGE);
    }
  }
}

// Checks the sizes callers allocate by: exact at small inputs, and held at SIZE_MAX instead of
// wrapping round to a small number.
TEST(CodecBounds, SufficeAndSaturate) {
  EXPECT_EQ(morvela_decode_bound(0), 0u);
  // Four samples for each byte, as many as two-bit codes would allow.
  EXPECT_EQ(morvela_decode_bound(3), 12u);
  EXPECT_EQ(morvela_decode_bound(SIZE_MAX / 4), (SIZE_MAX / 4) * 4);
  // One more than the largest length whose product with 4 still fits; multiplied without a check
  // it would wrap to 0.
  EXPECT_EQ(morvela_decode_bound(SIZE_MAX / 4 + 1), SIZE_MAX);
  EXPECT_EQ(morvela_decode_bound(SIZE_MAX), SIZE_MAX);
  for (unsigned width : {8u, 16u, 32u}) {
    EXPECT_EQ(morvela_encode_bound(width, 0), 0u);
    for (std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{1000}})
      EXPECT_EQ(morvela_encode_bound(width, n), delta::MaxEncodedSize(n, static_cast<int>(width)));
    EXPECT_EQ(morvela_encode_bound(width, SIZE_MAX), SIZE_MAX);
  }
  // The bound is reached: every sample needs the escape code.
  const std::vector<std::int64_t> alternating = {128, 0, 128, 0, 128, 0, 128, 0, 128};
  // At width 8 the steps between 128 and 0 are 128 both ways, modulo 256, the largest distance
  // there is.
  std::uint8_t out[64];
  std::size_t w = 0;
  ASSERT_EQ(morvela_encode_values(8, alternating.data(), alternating.size(), out, sizeof out, &w, nullptr), MORVELA_OK);
  // Equality, not just a limit: the bound can't be lowered without failing this series.
  EXPECT_EQ(w, morvela_encode_bound(8, alternating.size()));
}

}  // namespace
