// Round trips through the test-only writer: random series at each width,
// decoded in one call, split into calls that continue the stream, truncated
// at every bit, and with invalid codes injected at every position.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "delta/delta_decoder.h"
#include "delta_encoder.h"

namespace {

using delta::testing::Encode;
using delta::testing::Encoded;
using delta::testing::MakeSeries;
using delta::testing::SeriesKind;

// Pairs a sample type with its full width in bits, as the typed tests take only types as
// parameters: 8 for uint8_t, 16 for int16_t, 32 for int32_t.
template <typename Sample>
struct Width {
  using Type = Sample;
  static constexpr int kBits = static_cast<int>(sizeof(Sample) * 8);
};

template <typename W>
class RoundTrip : public ::testing::Test {};
using Widths = ::testing::Types<Width<std::uint8_t>, Width<std::int16_t>, Width<std::int32_t>>;
TYPED_TEST_SUITE(RoundTrip, Widths);

constexpr SeriesKind kKinds[] = {SeriesKind::Quiet, SeriesKind::Noisy, SeriesKind::Mixed, SeriesKind::Wild};

// Where the decoder stands after the code that ends at stream bit `end`
// (exclusive, counted from bit `lead` of byte 0): resume byte and BitPos.
struct Position {
  unsigned byte;
  // 1 to 8 after a code. 8 means the byte is used up but is still the one to resume at; the
  // position does not move on to bit 0 of the next byte.
  unsigned bit_pos;
};
// Works from the last bit of the code, not the bit after it. With lead 0, end 8 gives byte 0 and
// bit_pos 8, while end 9 gives byte 1 and bit_pos 1. `end` must be at least 1, or the subtraction
// can wrap around, so callers handle "no code yet" themselves.
Position After(std::size_t end, int lead) {
  const std::size_t last = end + static_cast<std::size_t>(lead) - 1;
  return {static_cast<unsigned>(last / 8), static_cast<unsigned>(last % 8 + 1)};
}

// Marks about one sample in twenty. It draws from the caller's generator, so successive calls give
// different marks, yet a run repeats exactly.
std::vector<bool> RandomEscapes(std::size_t n, std::mt19937& rng) {
  std::vector<bool> escapes(n);
  for (std::size_t i = 0; i < n; ++i) escapes[i] = rng() % 20 == 0;
  return escapes;
}

template <typename Sample>
struct Decoded {
  bool result;
  std::uint16_t count;
  std::uint16_t length;
  std::vector<Sample> samples;
};

constexpr std::uint8_t kFill = 0xA5;

// One call on a decoder of width `bits` whose stream starts at bit `lead`.
template <typename Sample>
Decoded<Sample> DecodeOnce(TDeltaDecoder<Sample>& decoder, const std::uint8_t* data, std::size_t size, unsigned wanted) {
  Decoded<Sample> d{};
  // Three more samples than wanted, all holding the fill value, so that a write past the returned
  // count shows up.
  d.samples.assign(wanted + 3, static_cast<Sample>(kFill));
  // Both counters are 16 bits and are passed by address: UnZip reads the limits from them and
  // leaves its results there. Larger arguments would be cut off silently by these casts.
  d.count = static_cast<std::uint16_t>(wanted);
  d.length = static_cast<std::uint16_t>(size);
  d.result = decoder.UnZip(d.samples.data(), &d.count, data, &d.length);
  return d;
}

TYPED_TEST(RoundTrip, OneCallThenExhausted) {
  using Sample = typename TypeParam::Type;
  constexpr int kBits = TypeParam::kBits;
  std::mt19937 rng(11);
  for (SeriesKind kind : kKinds) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      const auto series = MakeSeries<Sample>(kind, 3000, seed, kBits);
      // Even seeds also pass true as the last argument, so both settings of the encoder are
      // decoded.
      const Encoded enc = Encode(series, kBits, RandomEscapes(series.size(), rng), 0, seed % 2 == 0);
      ASSERT_LE(enc.bytes.size(), 65535u);
      const Position end = After(enc.code_end.back(), 0);

      TDeltaDecoder<Sample> decoder{};
      ASSERT_TRUE(decoder.Initialization(kBits));
      auto d = DecodeOnce(decoder, enc.bytes.data(), enc.bytes.size(), static_cast<unsigned>(series.size()));
      ASSERT_TRUE(d.result);
      ASSERT_EQ(d.count, series.size());
      // On success the length comes back as the bytes left, counting the byte that holds the last
      // bit read. For 10 bytes with the last code ending at bit 77, the resume byte is 9, the
      // length 1 and BitPos 5.
      EXPECT_EQ(d.length, enc.bytes.size() - end.byte);
      EXPECT_EQ(decoder.State.BitPos, end.bit_pos);
      EXPECT_EQ(decoder.State.Previous, series.back());
      for (std::size_t i = 0; i < series.size(); ++i) ASSERT_EQ(d.samples[i], series[i]) << "sample " << i;
      for (std::size_t i = series.size(); i < d.samples.size(); ++i) ASSERT_EQ(d.samples[i], static_cast<Sample>(kFill));

      // One more sample wanted: the zero bits that fill the last byte never
      // complete a code, so the call runs out of data.
      ASSERT_TRUE(decoder.Initialization(kBits));
      d = DecodeOnce(decoder, enc.bytes.data(), enc.bytes.size(), static_cast<unsigned>(series.size() + 1));
      EXPECT_TRUE(d.result);
      EXPECT_EQ(d.count, series.size());
      EXPECT_EQ(d.length, 0);
      // Running out of data reports length 0, but BitPos still marks the end of the last whole
      // code.
      EXPECT_EQ(decoder.State.BitPos, end.bit_pos);
    }
  }
}

TYPED_TEST(RoundTrip, SplitIntoCallsThatContinueTheStream) {
  using Sample = typename TypeParam::Type;
  constexpr int kBits = TypeParam::kBits;
  std::mt19937 rng(22);
  for (SeriesKind kind : kKinds) {
    const auto series = MakeSeries<Sample>(kind, 2000, 7, kBits);
    const Encoded enc = Encode(series, kBits, RandomEscapes(series.size(), rng));
    for (int trial = 0; trial < 20; ++trial) {
      // One decoder serves the whole trial and is not initialised again between calls: its State
      // carries Previous and BitPos from one call to the next.
      TDeltaDecoder<Sample> decoder{};
      ASSERT_TRUE(decoder.Initialization(kBits));
      std::vector<Sample> out;
      std::size_t offset = 0;
      std::uint16_t length = static_cast<std::uint16_t>(enc.bytes.size());
      while (out.size() < series.size()) {
        // The draw can be 0; such a call must succeed and leave the stream fit to go on. The
        // minimum keeps the last call from asking for more samples than remain.
        const unsigned want = std::min<unsigned>(static_cast<unsigned>(series.size() - out.size()), rng() % 90);
        auto d = DecodeOnce(decoder, enc.bytes.data() + offset, length, want);
        ASSERT_TRUE(d.result);
        ASSERT_EQ(d.count, want);
        // Advances to the resume byte: a length of 100 that comes back as 93 moves the offset by
        // 7. A byte only partly read is passed again, and BitPos tells the decoder where in it to
        // go on.
        offset += length - d.length;
        length = d.length;
        out.insert(out.end(), d.samples.begin(), d.samples.begin() + d.count);
        ASSERT_EQ(d.samples[want], static_cast<Sample>(kFill));
      }
      ASSERT_EQ(out, series);
      EXPECT_EQ(decoder.State.Previous, series.back());
      const Position end = After(enc.code_end.back(), 0);
      EXPECT_EQ(offset, end.byte);
      EXPECT_EQ(decoder.State.BitPos, end.bit_pos);
    }
  }
}

TYPED_TEST(RoundTrip, TruncatedAtEveryBit) {
  using Sample = typename TypeParam::Type;
  constexpr int kBits = TypeParam::kBits;
  std::mt19937 rng(33);
  for (SeriesKind kind : kKinds) {
    const auto series = MakeSeries<Sample>(kind, 120, 3, kBits);
    // A stream that starts at bit `lead` of its first byte: truncating it at
    // every byte cuts the codes at every bit position.
    for (int lead = 0; lead < 8; ++lead) {
      const Encoded enc = Encode(series, kBits, RandomEscapes(series.size(), rng), lead);
      for (std::size_t size = 0; size <= enc.bytes.size(); ++size) {
        // Counts the codes that fit whole into `size` bytes. With lead 3 and codes ending at 4 and
        // 9, one byte holds the first (4 + 3 = 7 bits) but not the second (12 bits), so one sample
        // is expected, with BitPos 7.
        std::size_t complete = 0;
        while (complete < series.size() && enc.code_end[complete] + lead <= size * 8) ++complete;
        TDeltaDecoder<Sample> decoder{};
        ASSERT_TRUE(decoder.Initialization(kBits));
        // Must follow Initialization, which sets the position back to the start.
        decoder.State.BitPos = static_cast<std::uint8_t>(lead);
        // One sample more than the series has, so that even at full size it is the data that ends
        // the call.
        auto d = DecodeOnce(decoder, enc.bytes.data(), size, static_cast<unsigned>(series.size() + 1));
        ASSERT_TRUE(d.result);
        ASSERT_EQ(d.count, complete) << "lead " << lead << " size " << size;
        EXPECT_EQ(d.length, 0);
        // Without a complete code there is no end to pass to After: BitPos stays at the lead and
        // Previous at 0.
        const unsigned bit_pos = complete ? After(enc.code_end[complete - 1], lead).bit_pos : static_cast<unsigned>(lead);
        EXPECT_EQ(decoder.State.BitPos, bit_pos);
        EXPECT_EQ(decoder.State.Previous, complete ? series[complete - 1] : Sample{0});
        for (std::size_t i = 0; i < complete; ++i) ASSERT_EQ(d.samples[i], series[i]);
        for (std::size_t i = complete; i < d.samples.size(); ++i) ASSERT_EQ(d.samples[i], static_cast<Sample>(kFill));
      }
    }
  }
}

// Bit patterns that no code of the width begins with, W + 5 bits long.
std::vector<delta::testing::Code> InvalidPatterns(int width, std::mt19937& rng) {
  const int n = width + 5;
  std::vector<delta::testing::Code> out;
  // Puts the prefix in the top bits of the n-bit pattern and random bits below it. At width 8, n
  // is 13, so 0b10000 is shifted by 8 and gives 0x1000 to 0x10FF.
  auto with_prefix = [&](std::uint64_t prefix, int prefix_bits) {
    const int rest = n - prefix_bits;
    return delta::testing::Code{(prefix << rest) | (rng() & ((std::uint64_t{1} << rest) - 1)), n};
  };
  if (width == 8) {
    out = {with_prefix(0b10000, 5), with_prefix(0b000000, 6)};
  } else if (width == 16) {
    out = {with_prefix(0b1000000, 7), with_prefix(0b00000000, 8), with_prefix(0b000000011, 9)};
  }
  // Empty for widths other than 8 and 16; the loop over the patterns would then check nothing.
  return out;
}

TYPED_TEST(RoundTrip, InvalidCodeAtEveryPosition) {
  using Sample = typename TypeParam::Type;
  constexpr int kBits = TypeParam::kBits;
  std::mt19937 rng(44);
  if (kBits == 32) GTEST_SKIP() << "every bit sequence begins with a code at width 32";
  const auto series = MakeSeries<Sample>(SeriesKind::Mixed, 60, 5, kBits);
  for (int lead = 0; lead < 8; lead += 3) {
    for (std::size_t at = 0; at <= series.size(); ++at) {
      for (const auto& bad : InvalidPatterns(kBits, rng)) {
        // The first `at` samples, then the bad code, then a few good codes.
        std::vector<Sample> head(series.begin(), series.begin() + static_cast<std::ptrdiff_t>(at));
        Encoded enc = Encode(head, kBits, {}, lead);
        delta::testing::BitWriter w;
        // Copied bit by bit, lowest bit of each byte first, because the encoded bytes may end in
        // filler bits; the bad code has to start right after the last good one.
        for (std::size_t i = 0; i < enc.bit_count; ++i) w.PutBit((enc.bytes[i / 8] >> (i % 8)) & 1u);
        w.Put(bad.bits, bad.length);
        w.Put(0xFFFF, 16);
        const auto& bytes = w.bytes();

        TDeltaDecoder<Sample> decoder{};
        ASSERT_TRUE(decoder.Initialization(kBits));
        decoder.State.BitPos = static_cast<std::uint8_t>(lead);
        auto d = DecodeOnce(decoder, bytes.data(), bytes.size(), static_cast<unsigned>(series.size() + 5));
        ASSERT_FALSE(d.result) << "at " << at;
        ASSERT_EQ(d.count, at);
        const Position end = at ? After(enc.code_end[at - 1], lead) : Position{0, static_cast<unsigned>(lead)};
        // On an invalid code the length is the index of the resume byte, not the bytes left as on
        // success. With lead 3 and the last good code ending at 20, it is 2 and BitPos is 7.
        EXPECT_EQ(d.length, end.byte);
        EXPECT_EQ(decoder.State.BitPos, end.bit_pos);
        EXPECT_EQ(decoder.State.Previous, at ? series[at - 1] : Sample{0});
        for (std::size_t i = 0; i < at; ++i) ASSERT_EQ(d.samples[i], series[i]);
        for (std::size_t i = at; i < d.samples.size(); ++i) ASSERT_EQ(d.samples[i], static_cast<Sample>(kFill));

        // Cut inside the invalid code: the data runs out before W + 5 bits.
        const std::size_t bad_end = enc.bit_count + static_cast<std::size_t>(bad.length);  // lead included
        // The most whole bytes that still lack part of the bad code: 29 bits give 3 bytes, 24 bits
        // give 2. One to eight bits are dropped from a pattern of at least 13, so the good codes
        // before it stay whole.
        const std::size_t cut = (bad_end - 1) / 8;
        std::size_t complete = 0;
        while (complete < at && enc.code_end[complete] + static_cast<std::size_t>(lead) <= cut * 8) ++complete;
        ASSERT_TRUE(decoder.Initialization(kBits));
        decoder.State.BitPos = static_cast<std::uint8_t>(lead);
        d = DecodeOnce(decoder, bytes.data(), cut, static_cast<unsigned>(series.size() + 5));
        // The same pattern that failed above is no error here: until all its bits are present, the
        // call counts as out of data.
        EXPECT_TRUE(d.result);
        EXPECT_EQ(d.count, complete);
        EXPECT_EQ(d.length, 0);
      }
    }
  }
}

}  // namespace
