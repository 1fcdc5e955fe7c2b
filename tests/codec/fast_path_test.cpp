// The table-driven decoder against the bit-by-bit one, on random and
// adversarial input: every outcome (result, both counters, the whole samples
// array including the part past the returned count, Previous, BitPos) must be
// identical. Input sits right before an unreadable page where the platform
// allows it, so a read past `length` stops the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "delta/stream.h"
#include "delta/straightforward.h"
#include "decoder_comparison.h"
#include "delta_encoder.h"

namespace {

using delta::DecoderState;
using namespace delta::testing;  // the encoder, the series and the comparison helpers

template <typename Sample>
using Outcome = delta::testing::Outcome<Sample, std::uint16_t>;

constexpr std::size_t kInputCapacity = 3 * 65536;

// Input right before an unreadable page where the platform allows it.
const std::uint8_t* Place(const std::uint8_t* bytes, std::size_t size) {
  return delta::testing::Place<kInputCapacity>(bytes, size);
}

// Decodes `size` bytes with both decoders from the same state and expects
// identical outcomes. Returns the common outcome.
template <typename Sample>
Outcome<Sample> Both(const DecoderState<Sample>& from, const std::uint8_t* bytes, std::size_t size, unsigned wanted) {
  const std::uint8_t* data = Place(bytes, size);
  constexpr std::size_t kPast = 40;  // more than any group the fast decoder stores at once
  Outcome<Sample> ref{false, static_cast<std::uint16_t>(wanted), static_cast<std::uint16_t>(size),
                      Sentinels<Sample>(wanted + kPast), from};
  Outcome<Sample> got = ref;
  ref.result = delta::UnZipStraightforward(ref.state, ref.samples.data(), &ref.count, data, &ref.length);
  got.result = delta::UnZip(got.state, got.samples.data(), &got.count, data, &got.length);
  const auto describe = [&] {
    return ::testing::Message() << "width " << int{from.Width} << " BitPos " << int{from.BitPos} << " size " << size
                                << " wanted " << wanted;
  };
  delta::testing::ExpectSameOutcome(got, ref, describe);
  return ref;
}

template <typename Sample>
class FastPath : public ::testing::Test {};
using SampleTypes = ::testing::Types<std::uint8_t, std::int16_t, std::int32_t>;
TYPED_TEST_SUITE(FastPath, SampleTypes);

constexpr int kTypeBits(std::size_t bytes) { return static_cast<int>(bytes * 8); }

TYPED_TEST(FastPath, RandomBytesAtEveryWidthAndBitPos) {
  using Sample = TypeParam;
  std::mt19937 rng(1234);
  const unsigned wanted_counts[] = {0, 1, 2, 3, 4, 5, 6, 7, 21, 22, 64, 200, 1000};
  for (int width = delta::kMinWidth; width <= delta::kMaxWidth; ++width) {
    for (unsigned bit_pos = 0; bit_pos <= 8; ++bit_pos) {
      for (int character = 0; character < 3; ++character) {
        const std::size_t size = rng() % 90;
        const auto bytes = RandomBytes(rng, size, character);
        for (unsigned wanted : wanted_counts)
          Both(Start<Sample>(width, bit_pos, static_cast<Sample>(rng())), bytes.data(), size, wanted);
      }
    }
  }
}

TYPED_TEST(FastPath, LongRandomInputs) {
  using Sample = TypeParam;
  constexpr int kBits = kTypeBits(sizeof(Sample));
  std::mt19937 rng(99);
  for (int character = 0; character < 3; ++character) {
    for (std::size_t size : {std::size_t{4000}, std::size_t{65535}}) {
      const auto bytes = RandomBytes(rng, size, character);
      for (unsigned wanted : {65535u, 5000u, 777u})
        for (unsigned bit_pos : {0u, 5u, 8u}) Both(Start<Sample>(kBits, bit_pos), bytes.data(), size, wanted);
    }
  }
}

std::vector<bool> SomeEscapes(std::size_t n, std::mt19937& rng) { return delta::testing::SomeEscapes(n, rng, 25); }

constexpr SeriesKind kKinds[] = {SeriesKind::Quiet, SeriesKind::Noisy, SeriesKind::Mixed, SeriesKind::Wild};

// Encoded series cut at every byte, with the stream starting at every bit of
// the first byte: every code is cut at every one of its bits somewhere.
TYPED_TEST(FastPath, SeriesTruncatedAtEveryBit) {
  using Sample = TypeParam;
  std::mt19937 rng(7);
  for (int width : {8, 11, 16, 24, 32}) {
    for (SeriesKind kind : kKinds) {
      const auto series = MakeSeries<Sample>(kind, 90, static_cast<std::uint32_t>(width), width);
      for (int lead = 0; lead < 8; ++lead) {
        const Encoded enc = Encode(series, width, SomeEscapes(series.size(), rng), lead, lead % 2 == 1);
        for (std::size_t size = 0; size <= enc.bytes.size(); ++size) {
          Both(Start<Sample>(width, static_cast<unsigned>(lead)), enc.bytes.data(), size, 1000);
          Both(Start<Sample>(width, static_cast<unsigned>(lead)), enc.bytes.data(), size,
               static_cast<unsigned>(rng() % (series.size() + 2)));
        }
      }
    }
  }
}

// Long encoded series decoded in one call and in calls that continue the
// stream, with wanted counts that end anywhere within a group of codes.
TYPED_TEST(FastPath, SeriesInOneCallAndInContinuedCalls) {
  using Sample = TypeParam;
  constexpr int kBits = kTypeBits(sizeof(Sample));
  std::mt19937 rng(8);
  for (SeriesKind kind : kKinds) {
    const auto series = MakeSeries<Sample>(kind, 6000, 3, kBits);
    const Encoded enc = Encode(series, kBits, SomeEscapes(series.size(), rng), 0, true);
    for (unsigned wanted = 0; wanted < 30; ++wanted) Both(Start<Sample>(kBits, 0), enc.bytes.data(), enc.bytes.size(), wanted);
    Both(Start<Sample>(kBits, 0), enc.bytes.data(), enc.bytes.size(), static_cast<unsigned>(series.size()));
    Both(Start<Sample>(kBits, 0), enc.bytes.data(), enc.bytes.size(), static_cast<unsigned>(series.size() + 1));

    DecoderState<Sample> state = Start<Sample>(kBits, 0);
    std::size_t offset = 0;
    std::size_t decoded = 0;
    while (decoded < series.size()) {
      const unsigned want = std::min<unsigned>(static_cast<unsigned>(series.size() - decoded), rng() % 300);
      const std::size_t size = enc.bytes.size() - offset;
      const auto out = Both(state, enc.bytes.data() + offset, size, want);
      ASSERT_TRUE(out.result);
      ASSERT_EQ(out.count, want);
      offset += size - out.length;
      decoded += want;
      state = out.state;
    }
    EXPECT_EQ(state.Previous, series.back());
  }
}

// A code that no class of the width and not the escape code begins with:
// the prefix of a class that the width does not reach, then random bits.
std::vector<delta::testing::Code> UnreachedCodes(int width, std::mt19937& rng) {
  std::vector<delta::testing::Code> out;
  for (int c = 0; c < delta::kClassCount; ++c) {
    if (delta::testing::ClassInReach(c, width)) continue;
    const int n = delta::LongestCode(width) + 3;
    const int prefix_bits = delta::kClassTable[c].code_length - c;
    const std::uint64_t prefix = delta::kClassTable[c].code_value >> c;
    const int rest = n - prefix_bits;
    out.push_back({(prefix << rest) | (rng() & ((std::uint64_t{1} << rest) - 1)), n});
  }
  return out;
}

TYPED_TEST(FastPath, InvalidCodeAtEveryPositionAndCut) {
  using Sample = TypeParam;
  std::mt19937 rng(5);
  for (int width : {8, 9, 12, 16, 20, 28}) {
    const auto series = MakeSeries<Sample>(SeriesKind::Mixed, 40, 9, width);
    const auto bad_codes = UnreachedCodes(width, rng);
    ASSERT_FALSE(bad_codes.empty());
    for (std::size_t at = 0; at <= series.size(); ++at) {
      const auto& bad = bad_codes[rng() % bad_codes.size()];
      const int lead = static_cast<int>(rng() % 9);
      const std::vector<Sample> head(series.begin(), series.begin() + static_cast<std::ptrdiff_t>(at));
      const Encoded enc = Encode(head, width, {}, lead % 8);
      BitWriter w;
      if (lead == 8) w.Put(0xFF, 8);  // BitPos 8: the first byte is skipped
      for (std::size_t i = 0; i < enc.bit_count; ++i) w.PutBit((enc.bytes[i / 8] >> (i % 8)) & 1u);
      w.Put(bad.bits, bad.length);
      w.Put(0x3FFFFFFF, 30);
      const auto& bytes = w.bytes();
      for (std::size_t size = 0; size <= bytes.size(); ++size)
        Both(Start<Sample>(width, static_cast<unsigned>(lead)), bytes.data(), size, 100);
      Both(Start<Sample>(width, static_cast<unsigned>(lead)), bytes.data(), bytes.size(),
           static_cast<unsigned>(at));
    }
  }
}

// Streams made of one repeated code: all class 0 (five codes per lookup),
// all ones of class 1, all escapes, all zero bits.
TYPED_TEST(FastPath, RepeatedCodes) {
  using Sample = TypeParam;
  constexpr int kBits = kTypeBits(sizeof(Sample));
  std::mt19937 rng(6);
  const std::vector<std::uint8_t> ones(300, 0xFF);
  const std::vector<std::uint8_t> zeros(300, 0x00);
  BitWriter plus_one;
  BitWriter escapes;
  for (int i = 0; i < 700; ++i) plus_one.Put(0x2, 3);
  for (int i = 0; i < 100; ++i) escapes.Put(delta::testing::EscapeCode(rng(), kBits).bits, delta::EscapeLength(kBits));
  for (const auto* bytes : {&ones, &zeros, &plus_one.bytes(), &escapes.bytes()}) {
    for (unsigned bit_pos = 0; bit_pos <= 8; ++bit_pos) {
      for (unsigned wanted : {1u, 5u, 6u, 19u, 20u, 21u, 22u, 100u, 2000u}) {
        Both(Start<Sample>(kBits, bit_pos), bytes->data(), bytes->size(), wanted);
        Both(Start<Sample>(kBits, bit_pos), bytes->data(), bytes->size() - 9, wanted);
      }
    }
  }
}

// Every sign and magnitude of each long class the width reads (all of them
// up to class 12, a spread above), one code after another, in one call.
TYPED_TEST(FastPath, EveryStepOfTheLongClasses) {
  using Sample = TypeParam;
  constexpr int kBits = kTypeBits(sizeof(Sample));
  for (int c = 7; c < delta::kClassCount; ++c) {
    const auto& row = delta::kClassTable[c];
    if (row.code_length > delta::LongestCode(kBits) || row.code_length == delta::EscapeLength(kBits)) continue;
    BitWriter codes;
    const std::uint64_t suffixes = std::uint64_t{1} << c;
    const std::uint64_t stride = c <= 12 ? 1 : suffixes / 4096 + 1;
    unsigned count = 0;
    for (std::uint64_t suffix = 0; suffix < suffixes; suffix += stride, ++count) codes.Put(row.code_value | suffix, row.code_length);
    const auto r = Both(Start<Sample>(kBits, 0), codes.bytes().data(), codes.bytes().size(), count);
    EXPECT_TRUE(r.result) << "class " << c;
  }
}

// The tail phase alone over whole inputs. The decoder enters it only near
// the data's end or the count, where the data ahead fits in one copy; here
// it copies the data ahead again and again, and must join the copies exactly
// (codes, long codes, escapes and invalid codes across each copy's end).
TYPED_TEST(FastPath, TailPhaseAloneOverWholeInputs) {
  using Sample = TypeParam;
  constexpr int kBits = kTypeBits(sizeof(Sample));
  std::mt19937 rng(12);
  std::vector<std::vector<std::uint8_t>> inputs;
  for (int character = 0; character < 3; ++character) inputs.push_back(RandomBytes(rng, 700, character));
  for (SeriesKind kind : kKinds) {
    const auto series = MakeSeries<Sample>(kind, 1500, 21, kBits);
    inputs.push_back(Encode(series, kBits, SomeEscapes(series.size(), rng), 0, true).bytes);
  }
  for (const auto& bytes : inputs) {
    for (unsigned bit_pos : {0u, 5u}) {
      for (unsigned wanted : {65535u, 333u}) {
        const DecoderState<Sample> from = Start<Sample>(kBits, bit_pos, static_cast<Sample>(rng()));
        const std::uint8_t* data = Place(bytes.data(), bytes.size());
        const std::uint16_t size = static_cast<std::uint16_t>(bytes.size());
        Outcome<Sample> ref{false, static_cast<std::uint16_t>(wanted), size, Sentinels<Sample>(wanted + 40), from};
        Outcome<Sample> got = ref;
        ref.result = delta::UnZipStraightforward(ref.state, ref.samples.data(), &ref.count, data, &ref.length);

        delta::fast::Staging<Sample> out(got.samples.data(), wanted);
        delta::fast::Cursor<Sample> cur{from.BitPos, from.Previous, 0, delta::fast::kNoEscape};
        const delta::fast::Stop stop = delta::fast::Tail(cur, out, delta::fast::Input{data, bytes.size()}, kBits);
        out.Flush();
        const delta::fast::Result<Sample> r{stop, out.Produced(), cur.pos, cur.prev, cur.first_escape};
        got.result = delta::fast::Report(got.state, r, &got.count, &got.length, bytes.size());
        ExpectSameOutcome(got, ref, [&] {
          return ::testing::Message() << "tail alone, " << bytes.size() << " bytes, BitPos " << bit_pos << ", wanted "
                                      << wanted;
        });
      }
    }
  }
}

// No byte to read: the data pointer is never used, and may be null.
TYPED_TEST(FastPath, EmptyInputWithNullData) {
  using Sample = TypeParam;
  constexpr int kBits = kTypeBits(sizeof(Sample));
  for (unsigned bit_pos : {0u, 3u, 8u}) {
    for (unsigned wanted : {0u, 1u, 9u}) {
      DecoderState<Sample> ref = Start<Sample>(kBits, bit_pos, Sample{7});
      DecoderState<Sample> got = ref;
      auto ref_samples = Sentinels<Sample>(wanted + 8);
      auto got_samples = ref_samples;
      std::uint16_t ref_count = static_cast<std::uint16_t>(wanted), got_count = ref_count;
      std::uint16_t ref_length = 0, got_length = 0;
      const bool ref_result = delta::UnZipStraightforward(ref, ref_samples.data(), &ref_count, nullptr, &ref_length);
      const bool got_result = delta::UnZip(got, got_samples.data(), &got_count, nullptr, &got_length);
      EXPECT_EQ(got_result, ref_result);
      EXPECT_EQ(got_count, ref_count);
      EXPECT_EQ(got_length, ref_length);
      EXPECT_EQ(got.BitPos, ref.BitPos);
      EXPECT_EQ(got.Previous, ref.Previous);
      EXPECT_EQ(got_samples, ref_samples);
    }
  }
}

}  // namespace
