// The class table and the reach rules, checked exhaustively through the
// decoder: which bit patterns a width recognises and which it calls invalid.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "delta/code_reader.h"
#include "delta/delta_code.h"
#include "delta/delta_decoder.h"
#include "delta/encoder.h"
#include "delta/straightforward.h"
#include "delta_encoder.h"

namespace {

using delta::kClassTable;
using delta::testing::BitWriter;

TEST(ClassTable, PrefixesFormACompletePrefixCode) {
  // Prefix of each class as a bit string, plus the escape prefix.
  std::vector<std::string> prefixes;
  for (const auto& row : kClassTable) {
    const int prefix_bits = row.code_length - row.suffix_bits;
    std::string p;
    for (int i = prefix_bits - 1; i >= 0; --i) p += ((row.code_value >> (row.suffix_bits + i)) & 1) ? '1' : '0';
    prefixes.push_back(p);
  }
  prefixes.push_back("1001");
  double kraft = 0;
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    kraft += 1.0 / static_cast<double>(std::uint64_t{1} << prefixes[i].size());
    for (std::size_t j = 0; j < prefixes.size(); ++j)
      if (i != j) {
        EXPECT_NE(prefixes[j].rfind(prefixes[i], 0), 0u) << prefixes[i] << " begins " << prefixes[j];
      }
  }
  EXPECT_DOUBLE_EQ(kraft, 1.0);
  EXPECT_EQ(prefixes[17], "000000000");
  EXPECT_EQ(prefixes[8], "100001");
}

TEST(ClassTable, ReachPerWidth) {
  struct Case {
    int width;
    int last_class;
  };
  for (const Case c : {Case{8, 7}, Case{16, 12}, Case{32, 23}}) {
    for (int cls = 0; cls < delta::kClassCount; ++cls)
      EXPECT_EQ(delta::testing::ClassInReach(cls, c.width), cls <= c.last_class) << "width " << c.width << " class " << cls;
  }
  // Widths at which one class has the escape code's length and is never recognised.
  for (int width = 8; width <= 32; ++width) {
    const int shadowed = delta::kClassByLength[delta::EscapeLength(width)];
    const bool expected = std::string(",9,10,12,14,15,17,18,19,20,21,22,24,25,27,28,29,30,").find("," + std::to_string(width) + ",") != std::string::npos;
    EXPECT_EQ(shadowed >= 0, expected) << "width " << width;
  }
}

// Decodes one code from the first `bits` bits of `pattern` (MSB first) followed
// by enough one bits to finish any code; returns false when it was invalid.
template <typename Sample>
bool FirstCodeIsValid(std::uint64_t pattern, int bits, int width) {
  BitWriter w;
  w.Put(pattern, bits);
  for (int i = 0; i < 8; ++i) w.PutBit(1);
  delta::DecoderState<Sample> state{true, static_cast<std::uint8_t>(width), 0, 0};
  Sample out[1];
  std::uint16_t count = 1;
  std::uint16_t length = static_cast<std::uint16_t>(w.bytes().size());
  return delta::UnZipStraightforward(state, out, &count, w.bytes().data(), &length);
}

bool BeginsWith(std::uint64_t pattern, int bits, const char* prefix) {
  const int n = static_cast<int>(std::char_traits<char>::length(prefix));
  for (int i = 0; i < n; ++i)
    if (((pattern >> (bits - 1 - i)) & 1) != static_cast<std::uint64_t>(prefix[i] - '0')) return false;
  return true;
}

TEST(ClassTable, InvalidCodesAtWidth8AreExactlyThoseBeginning10000Or000000) {
  const int bits = 13;
  for (std::uint64_t p = 0; p < (1u << bits); ++p) {
    const bool invalid = BeginsWith(p, bits, "10000") || BeginsWith(p, bits, "000000");
    ASSERT_EQ(FirstCodeIsValid<std::uint8_t>(p, bits, 8), !invalid) << std::hex << p;
  }
}

TEST(ClassTable, InvalidCodesAtWidth16AreExactlyThoseOfClasses13To23) {
  const int bits = 21;
  for (std::uint64_t p = 0; p < (1u << bits); p += 1) {
    const bool invalid = BeginsWith(p, bits, "1000000") || BeginsWith(p, bits, "00000000") || BeginsWith(p, bits, "000000011");
    ASSERT_EQ(FirstCodeIsValid<std::int16_t>(p, bits, 16), !invalid) << std::hex << p;
  }
}

// One code of every class at width 32, written out by hand from the format's
// prefixes (stream order) and independent of the class table: a table whose
// rows were exchanged or mistyped decodes, reads and writes these bytes
// differently. Each code is the first of its stream (Previous 0), so the
// sample is the step; odd classes step down. The magnitude bits alternate
// 1010..., so that every suffix bit matters. The frame ends with zero
// padding, which never completes a code.
struct ClassCase {
  int cls;
  const char* bits;  // the whole code, in stream order
  std::int32_t step;
  std::vector<std::uint8_t> bytes;
};

const std::vector<ClassCase> kOneCodePerClass = {
    {0, "11", 0, {0x03}},
    {1, "01 1", -1, {0x06}},
    {2, "101 0 1", 3, {0x15}},
    {3, "001 1 10", -6, {0x1C}},
    {4, "0001 0 101", 13, {0xA8}},
    {5, "00001 1 1010", -26, {0x70, 0x01}},
    {6, "10001 0 10101", 53, {0x51, 0x05}},
    {7, "000001 1 101010", -106, {0xE0, 0x0A}},
    {8, "100001 0 1010101", 213, {0xA1, 0x2A}},
    {9, "0000001 1 10101010", -426, {0xC0, 0x55}},
    {10, "10000010 0 101010101", 853, {0x41, 0xAA, 0x02}},
    {11, "10000011 1 1010101010", -1706, {0xC1, 0xAB, 0x02}},
    {12, "000000010 0 10101010101", 3413, {0x80, 0x54, 0x15}},
    {13, "000000011 1 101010101010", -6826, {0x80, 0x57, 0x15}},
    {14, "100000010 0 1010101010101", 13653, {0x81, 0x54, 0x55}},
    {15, "100000011 1 10101010101010", -27306, {0x81, 0x57, 0x55}},
    {16, "100000000 0 101010101010101", 54613, {0x01, 0x54, 0x55, 0x01}},
    {17, "000000000 1 1010101010101010", -109226, {0x00, 0x56, 0x55, 0x01}},
    {18, "1000000011 0 10101010101010101", 218453, {0x01, 0xAB, 0xAA, 0x0A}},
    {19, "0000000010 1 101010101010101010", -436906, {0x00, 0xAD, 0xAA, 0x0A}},
    {20, "10000000100 0 1010101010101010101", 873813, {0x01, 0x51, 0x55, 0x55}},
    {21, "10000000101 1 10101010101010101010", -1747626, {0x01, 0x5D, 0x55, 0x55}},
    {22, "00000000110 0 101010101010101010101", 3495253, {0x00, 0x53, 0x55, 0x55, 0x01}},
    {23, "00000000111 1 1010101010101010101010", -6990506, {0x00, 0x5F, 0x55, 0x55, 0x01}},
};

unsigned CodeLength(const char* bits) {
  unsigned n = 0;
  for (const char* b = bits; *b != '\0'; ++b) n += (*b == '0' || *b == '1') ? 1 : 0;
  return n;
}

TEST(ClassTable, EveryClassDecodesAndEncodesItsHandWrittenBytesAtWidth32) {
  ASSERT_EQ(kOneCodePerClass.size(), static_cast<std::size_t>(delta::kClassCount));
  for (const ClassCase& c : kOneCodePerClass) {
    SCOPED_TRACE(testing::Message() << "class " << c.cls << ": " << c.bits);
    const unsigned length = CodeLength(c.bits);
    ASSERT_EQ((length + 7) / 8, c.bytes.size());

    // The code reader names the class, its length and its step.
    const delta::CodeInfo info = delta::ReadCode(c.bytes.data(), c.bytes.size(), 0, 32);
    EXPECT_EQ(info.kind, delta::CodeKind::Class);
    EXPECT_EQ(info.cls, c.cls);
    EXPECT_EQ(info.length, length);
    EXPECT_EQ(info.step, c.step);

    // Both decoders: one sample, then the padding ends the data without a
    // code (asked for two, they return one).
    for (const bool fast : {true, false}) {
      SCOPED_TRACE(fast ? "fast decoder" : "straightforward decoder");
      delta::DecoderState<std::int32_t> state{true, 32, 0, 0};
      std::int32_t out[2] = {0x5A5A5A5A, 0x5A5A5A5A};
      std::uint16_t count = 2;
      std::uint16_t size = static_cast<std::uint16_t>(c.bytes.size());
      const bool ok = fast ? delta::UnZip(state, out, &count, c.bytes.data(), &size)
                           : delta::UnZipStraightforward(state, out, &count, c.bytes.data(), &size);
      EXPECT_TRUE(ok);
      EXPECT_EQ(count, 1);
      EXPECT_EQ(out[0], c.step);
      EXPECT_EQ(out[1], 0x5A5A5A5A);
      EXPECT_EQ(state.Previous, c.step);
    }

    // The encoder writes the step as exactly these bytes: the class is the
    // shortest code for it.
    const std::int64_t value = c.step;
    std::uint8_t written[8] = {};
    const delta::EncodeResult r = delta::EncodeValues(&value, 1, 32, written, sizeof written);
    ASSERT_EQ(r.status, delta::EncodeStatus::Ok);
    EXPECT_EQ(std::vector<std::uint8_t>(written, written + r.bytes), c.bytes);
  }
}

}  // namespace
