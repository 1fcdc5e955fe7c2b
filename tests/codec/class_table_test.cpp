// The class table and the reach rules, checked exhaustively through the
// decoder: which bit patterns a width recognises and which it calls invalid.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "delta/delta_code.h"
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

}  // namespace
