// Hand-checked streams with every outcome of a decode: completed, exhausted
// and invalid code, with the counters and state they leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "delta/delta_decoder.h"

namespace {

// Runs hand-worked streams through TDeltaDecoder and checks the outcome together with the counters
// and state it leaves. Each Example in kExamples goes through CheckAtWidth, which picks the sample
// type, to Check, which sets up a fresh decoder, calls UnZip once and compares everything it
// wrote. Two further tests split a stream over two calls and restart it, relying on State to carry
// the previous sample and the bit position between calls. The Lifecycle tests fix the order of
// calls: Initialization before UnZip, and nothing decoded after Finalization.
struct Example {
  const char* name;
  int width;
  std::vector<std::uint8_t> data;
  // Doubles as the count passed in and, with four places added, the size of the output area.
  unsigned wanted;
  std::vector<std::int64_t> samples;  // expected samples, as read in the sample type
  bool result;
  // Samples decoded, which may be fewer than wanted even when the result is true, as when the
  // bytes run out.
  unsigned count;
  // After a true result this is the number of bytes left, counting one that is partly read: 13
  // bits of 2 bytes leave 1. Running out of bytes gives 0. In the failing rows it is instead the
  // index of the byte that bit_pos refers to, so "invalid after 3", good up to bit 18, has length
  // 2 and bit_pos 2.
  unsigned length;
  // Goes up to 8, not 7: a byte read to its end stays current until the next code needs more bits,
  // so "FF 00 00 completed" leaves 3 bytes and position 8.
  unsigned bit_pos;
  // Equals the last sample decoded, or 0 when there is none, since a stream starts from 0.
  std::int64_t previous;
  unsigned bit_pos_before = 0;
};

// Cut to 0x5A at width 8 by the casts in Check, and kept whole at 16 and 32.
constexpr std::uint16_t kSentinel = 0x5A5A;

template <typename Sample>
void Check(const Example& e) {
  SCOPED_TRACE(e.name);
  TDeltaDecoder<Sample> decoder{};
  ASSERT_TRUE(decoder.Initialization(static_cast<std::uint8_t>(e.width)));
  // Must follow Initialization, which sets BitPos to 0 and would wipe out the starting position.
  decoder.State.BitPos = static_cast<std::uint8_t>(e.bit_pos_before);
  // The four places beyond the wanted count catch writes past the end, and keep the area non-empty
  // when nothing is wanted.
  std::vector<Sample> out(e.wanted + 4, static_cast<Sample>(kSentinel));
  std::uint16_t count = static_cast<std::uint16_t>(e.wanted);
  std::uint16_t length = static_cast<std::uint16_t>(e.data.size());
  // Both counters go in as limits and come back as results, so they have to be locals and not the
  // fields of the example.
  const bool result = decoder.UnZip(out.data(), &count, e.data.data(), &length);
  EXPECT_EQ(result, e.result);
  EXPECT_EQ(count, e.count);
  EXPECT_EQ(length, e.length);
  EXPECT_EQ(decoder.State.BitPos, e.bit_pos);
  EXPECT_EQ(static_cast<std::int64_t>(decoder.State.Previous), e.previous);
  // Holds for failing rows too: an invalid code does not end the set-up, and Width stays as given.
  EXPECT_TRUE(decoder.State.Initialized);
  EXPECT_EQ(decoder.State.Width, e.width);
  // Runs over the whole area, so places that were wanted but not decoded must still hold the
  // sentinel as well.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i < e.samples.size())
      EXPECT_EQ(static_cast<std::int64_t>(out[i]), e.samples[i]) << "sample " << i;
    else
      EXPECT_EQ(out[i], static_cast<Sample>(kSentinel)) << "written past the samples decoded, at " << i;
  }
}

void CheckAtWidth(const Example& e) {
  switch (e.width) {
    case 8: Check<std::uint8_t>(e); break;
    case 16: Check<std::int16_t>(e); break;
    case 32: Check<std::int32_t>(e); break;
    // A width without a sample type fails the test, so a mistyped row cannot pass unnoticed.
    default: FAIL() << "no sample type for width " << e.width;
  }
}

// Bits are taken from the low end of each byte, so 2A 1D reads 0101 0100 1011 1000 and splits into
// 010, 10100 and 10111 for +1, +2 and -3, 13 bits in all. An escape is 1001 followed by the raw
// sample, highest bit first, which takes 4 + W bits. Samples wrap at the width: in the seven
// samples, 247 + 100 gives 91 at width 8, while -9 + 100 gives 91 at width 32 without wrapping.
const std::vector<Example> kExamples = {
    // Steps +1, +2, -3 in 13 bits, at every width.
    {"2A 1D w8", 8, {0x2A, 0x1D}, 3, {1, 3, 0}, true, 3, 1, 5, 0},
    {"2A 1D w16", 16, {0x2A, 0x1D}, 3, {1, 3, 0}, true, 3, 1, 5, 0},
    {"2A 1D w32", 32, {0x2A, 0x1D}, 3, {1, 3, 0}, true, 3, 1, 5, 0},
    // Escape with raw 250, then +10 wrapping around 256.
    {"F9 85 04 w8", 8, {0xF9, 0x85, 0x04}, 2, {250, 4}, true, 2, 1, 4, 4},
    // Steps -1, +1, -100.
    {"16 38 01 w8", 8, {0x16, 0x38, 0x01}, 3, {255, 0, 156}, true, 3, 1, 3, 156},
    {"16 38 01 w16", 16, {0x16, 0x38, 0x01}, 3, {-1, 0, -100}, true, 3, 1, 3, -100},
    {"16 38 01 w32", 32, {0x16, 0x38, 0x01}, 3, {-1, 0, -100}, true, 3, 1, 3, -100},
    // Escape to the most negative pattern, then a step of -2.
    {"escape 0x80 w8", 8, {0x19, 0xD0, 0x00}, 2, {0x80, 0x7E}, true, 2, 1, 1, 0x7E},
    {"escape 0x8000 w16", 16, {0x19, 0x00, 0xD0, 0x00}, 2, {-32768, 0x7FFE}, true, 2, 1, 1, 0x7FFE},
    {"escape 0x80000000 w32", 32, {0x19, 0x00, 0x00, 0x00, 0xD0, 0x00}, 2, {-2147483648LL, 0x7FFFFFFE}, true, 2, 1, 1,
     0x7FFFFFFE},
    // 26 zero bits: +65536 at width 32, invalid after 13 and 21 bits below it.
    {"zeros w32", 32, {0, 0, 0, 0}, 1, {65536}, true, 1, 1, 2, 65536},
    {"zeros w8", 8, {0, 0}, 1, {}, false, 0, 0, 0, 0},
    {"zeros w16", 16, {0, 0, 0}, 1, {}, false, 0, 0, 0, 0},
    // A step of +128: class 8, out of reach at width 8.
    {"21 00 00 w16", 16, {0x21, 0x00, 0x00}, 1, {128}, true, 1, 2, 6, 128},
    {"21 00 00 w32", 32, {0x21, 0x00, 0x00}, 1, {128}, true, 1, 2, 6, 128},
    {"21 00 00 w8", 8, {0x21, 0x00, 0x00}, 1, {}, false, 0, 0, 0, 0},

    {"03 exhausted", 8, {0x03}, 4, {0}, true, 1, 0, 2, 0},
    {"03 completed", 8, {0x03}, 1, {0}, true, 1, 1, 2, 0},
    {"0 wanted", 8, {0x03}, 0, {}, true, 0, 1, 0, 0},
    {"0 wanted keeps BitPos", 8, {0x03}, 0, {}, true, 0, 1, 5, 0, 5},
    {"length 0", 8, {}, 3, {}, true, 0, 0, 0, 0},
    {"59 ED 01 w8", 8, {0x59, 0xED, 0x01}, 3, {171, 170, 170}, true, 3, 1, 1, 170},
    {"D9 77 EF 01 w16", 16, {0xD9, 0x77, 0xEF, 0x01}, 3, {-16657, -16658, -16658}, true, 3, 1, 1, -16658},
    {"F9 FF FF 9F 63 03 w32", 32, {0xF9, 0xFF, 0xFF, 0x9F, 0x63, 0x03}, 3, {-100, -101, -102}, true, 3, 1, 2, -102},
    {"00 00 invalid", 8, {0x00, 0x00}, 2, {}, false, 0, 0, 0, 0},
    {"invalid after 3", 8, {0x24, 0x49, 0x02, 0x00}, 5, {5, 10, 15}, false, 3, 2, 2, 15},
    {"invalid in next byte", 8, {0xFF, 0, 0, 0, 0, 0}, 6, {0, 0, 0, 0}, false, 4, 0, 8, 0},
    {"FF 00 00 completed", 8, {0xFF, 0x00, 0x00}, 4, {0, 0, 0, 0}, true, 4, 3, 8, 0},
    {"BitPos 8 skips a byte", 8, {0xFF, 0x03}, 2, {0}, true, 1, 0, 2, 0, 8},
    {"BitPos 8 one byte", 8, {0xFF}, 2, {}, true, 0, 0, 8, 0, 8},
    {"35 runs out", 8, {0x35}, 2, {3}, true, 1, 0, 5, 3},
    {"zeros w32 runs out", 32, {0, 0, 0, 0, 0}, 2, {65536}, true, 1, 0, 2, 65536},
    {"seven samples w8", 8, {0x15, 0x16, 0x7A, 0x81, 0x92, 0x06}, 7, {3, 239, 246, 246, 247, 91, 89}, true, 7, 1, 4, 89},
    {"seven samples w32", 32, {0x15, 0x16, 0x7A, 0x81, 0x92, 0x06}, 7, {3, -17, -10, -10, -9, 91, 89}, true, 7, 1, 4,
     89},
};

TEST(WorkedExamples, EveryOutcome) {
  for (const Example& e : kExamples) CheckAtWidth(e);
}

// The cut falls inside a byte: the first two codes take 5 and 10 bits, so the second call must
// resume at bit 7 of the second byte.
TEST(WorkedExamples, StreamContinuedOverTwoCalls) {
  const std::uint8_t data[] = {0x15, 0x16, 0x7A, 0x81, 0x92, 0x06};
  TDeltaDecoder<std::uint8_t> decoder{};
  ASSERT_TRUE(decoder.Initialization(8));
  std::uint8_t out[7] = {};
  std::uint16_t count = 2;
  std::uint16_t length = 6;
  ASSERT_TRUE(decoder.UnZip(out, &count, data, &length));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(decoder.State.BitPos, 7);
  // Five bytes left of six means one is finished. The partly read second byte has to be passed
  // again, because BitPos counts from its start.
  const std::uint16_t consumed = static_cast<std::uint16_t>(6 - length);
  // count was overwritten with the 2 samples delivered, so it is set again, while length already
  // holds the right value for the bytes that remain.
  count = 5;
  ASSERT_TRUE(decoder.UnZip(out + 2, &count, data + consumed, &length));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(decoder.State.BitPos, 4);
  EXPECT_EQ(std::vector<int>(out, out + 7), (std::vector<int>{3, 239, 246, 246, 247, 91, 89}));
}

TEST(WorkedExamples, InitializationRestartsTheStream) {
  const std::uint8_t data[] = {0x59, 0xED, 0x01};
  TDeltaDecoder<std::uint8_t> decoder{};
  std::uint8_t first[3] = {};
  std::uint8_t second[3] = {};
  // The second round begins with the first one's leftovers, Previous 170 and BitPos 1, which would
  // spoil its samples if Initialization kept them.
  for (std::uint8_t* out : {first, second}) {
    ASSERT_TRUE(decoder.Initialization(8));
    EXPECT_EQ(decoder.State.Previous, 0);
    EXPECT_EQ(decoder.State.BitPos, 0);
    std::uint16_t count = 3;
    std::uint16_t length = 3;
    ASSERT_TRUE(decoder.UnZip(out, &count, data, &length));
  }
  EXPECT_EQ(std::vector<int>(first, first + 3), (std::vector<int>{171, 170, 170}));
  EXPECT_EQ(std::vector<int>(second, second + 3), (std::vector<int>{171, 170, 170}));
}

TEST(Lifecycle, InitializationAndFinalization) {
  TDeltaDecoder<std::int32_t> decoder{};
  EXPECT_FALSE(decoder.Finalization());
  // 7 and 33 lie just outside the accepted range of 8 to 32.
  for (int width : {0, 7, 33, 255}) EXPECT_FALSE(decoder.Initialization(static_cast<std::uint8_t>(width))) << width;
  EXPECT_FALSE(decoder.State.Initialized);
  EXPECT_EQ(decoder.State.Width, 0);
  // Setting up again without Finalization is allowed, and widths between the sample sizes, such as
  // 12, are accepted. The last one, 32, is the width the checks below expect.
  for (int width : {8, 12, 32}) EXPECT_TRUE(decoder.Initialization(static_cast<std::uint8_t>(width))) << width;

  // A refused width leaves a running stream exactly as it was.
  decoder.State.Previous = 1234;
  decoder.State.BitPos = 6;
  EXPECT_FALSE(decoder.Initialization(40));
  EXPECT_TRUE(decoder.State.Initialized);
  EXPECT_EQ(decoder.State.Width, 32);
  EXPECT_EQ(decoder.State.Previous, 1234);
  EXPECT_EQ(decoder.State.BitPos, 6);

  EXPECT_TRUE(decoder.Finalization());
  EXPECT_FALSE(decoder.State.Initialized);
  EXPECT_EQ(decoder.State.Width, 0);
  EXPECT_EQ(decoder.State.Previous, 0);
  EXPECT_EQ(decoder.State.BitPos, 0);
  // The first Finalization cleared Initialized, so a second one has nothing to end and reports
  // false.
  EXPECT_FALSE(decoder.Finalization());
}

TEST(Lifecycle, UnZipRefusedWhenNotSetUp) {
  TDeltaDecoder<std::int16_t> decoder{};
  // Once set up, a decoder would read four zero steps from this byte, so the sevens in out would
  // show a write.
  const std::uint8_t data[] = {0xFF};
  std::int16_t out[4] = {7, 7, 7, 7};
  std::uint16_t count = 4;
  std::uint16_t length = 1;
  EXPECT_FALSE(decoder.UnZip(out, &count, data, &length));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(length, 1);
  for (std::int16_t s : out) EXPECT_EQ(s, 7);

  // Finalization must bring back the same refusal as a decoder that was never set up.
  ASSERT_TRUE(decoder.Initialization(16));
  ASSERT_TRUE(decoder.Finalization());
  EXPECT_FALSE(decoder.UnZip(out, &count, data, &length));
  EXPECT_EQ(count, 4);
}

// Static decoders need no construction code: constant initialisation zeroes them.
constinit TDeltaDecoder<std::uint8_t> g_static_decoder;
// Lets a decoder be saved and restored in mid-stream by plain copying.
static_assert(std::is_trivially_copyable_v<TDeltaDecoder<std::int32_t>>);
static_assert(sizeof(TDeltaDecoder<std::int32_t>) == sizeof(delta::DecoderState<std::int32_t>));

TEST(Lifecycle, StaticDecoderStartsNotSetUp) {
  EXPECT_FALSE(g_static_decoder.State.Initialized);
  EXPECT_FALSE(g_static_decoder.Finalization());
}

}  // namespace
