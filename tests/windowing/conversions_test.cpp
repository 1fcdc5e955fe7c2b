// Text to numbers and bytes and back, as window code relies on them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vcl/sysutils.h"

namespace {

using vcl::String;

// Pins down how text becomes integers and bytes and how both become text again. The integer and
// hexadecimal parsers run through tables that pair an input with its expected result, and the two
// fail differently: StrToInt throws on anything malformed, while HexToBin stops and returns the
// number of bytes it managed. Tests that write into a buffer leave marked space behind the
// permitted room to catch overruns. A final round trip ties the two hexadecimal directions
// together.
struct IntCase {
  const char* text;
  std::optional<std::int32_t> value;  // nullopt: EConvertError
};

TEST(StrToInt, AcceptsNumbersAndRejectsEverythingElse) {
  // Decimal text must fit the signed 32-bit range, whereas hexadecimal may use all 32 bits:
  // 0xFFFFFFFF gives -1 and 0x100000000 is refused. The limit is on the value, not the digit
  // count, so the ten digits of 0x0000000001 pass.
  const IntCase cases[] = {
      {"0", 0},
      {"42", 42},
      {"-17", -17},
      {"+8", 8},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"0x00", 0},
      {"0xFF", 255},
      {"0xff", 255},
      {"0XaB", 171},
      {"$10", 16},
      {"0x7FFFFFFF", 2147483647},
      {"0xFFFFFFFF", -1},  // hexadecimal gives the 32-bit pattern
      {"0x0000000001", 1},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"0x F", std::nullopt},
      {"0xF ", std::nullopt},
      {" 1", std::nullopt},
      {"0x+F", std::nullopt},
      {"0x-1", std::nullopt},
      {"0x0x", std::nullopt},
      {"0xG0", std::nullopt},
      {"0x1,", std::nullopt},
      {"--1", std::nullopt},
      {"12a", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"0x100000000", std::nullopt},
      {"0xé1", std::nullopt},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.value) {
      EXPECT_EQ(vcl::StrToInt(c.text), *c.value);
    } else {
      EXPECT_THROW(vcl::StrToInt(c.text), vcl::EConvertError);
    }
  }
}

TEST(StrToInt, ErrorNamesTheTextInFrench) {
  try {
    vcl::StrToInt("0x F");
    FAIL() << "no exception";
  } catch (const vcl::Exception& e) {  // EConvertError is an Exception
    // The message has no final full stop; the application's exception display adds one when it
    // shows the text.
    EXPECT_EQ(e.Message(), "'0x F' n'est pas une valeur entière correcte");
    EXPECT_STREQ(e.what(), "'0x F' n'est pas une valeur entière correcte");
  }
}

TEST(IntToStr, DigitsWithLeadingMinusOnly) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {-1, "-1"}, {255, "255"}, {-32768, "-32768"}, {2147483647, "2147483647"},
      {-2147483648LL, "-2147483648"}, {65535, "65535"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(vcl::IntToStr(value), text);
}

// The room is counted in bytes, not digits, and the size of the expected bytes is also the
// expected return value.
struct HexCase {
  const char* text;
  std::size_t room;
  std::vector<std::uint8_t> bytes;
};

TEST(HexToBin, PairsHighDigitFirstUntilTheFirstBadPairOrFullBuffer) {
  const HexCase cases[] = {
      {"", 8, {}},
      {"FF", 8, {0xFF}},
      {"0a1B", 8, {0x0A, 0x1B}},
      {"123", 8, {0x12}},            // a last unpaired digit is not converted
      {"12 34", 8, {0x12}},          // stops at the first pair that is not two digits
      {"1G22", 8, {}},
      {"00112233", 2, {0x00, 0x11}},  // never more than the room
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Two bytes beyond the room keep the marker 0xEE, so a write past the span is detected inside
    // memory the test owns.
    std::vector<std::uint8_t> buffer(c.room + 2, 0xEE);
    const int n = vcl::HexToBin(c.text, std::span(buffer.data(), c.room));
    ASSERT_EQ(n, static_cast<int>(c.bytes.size()));
    EXPECT_EQ(std::vector(buffer.begin(), buffer.begin() + n), c.bytes);
    for (std::size_t i = c.room; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << "written past the room";
  }
}

TEST(HexToBin, PointerFormReadsNoFurtherThanItCanStore) {
  // 128 digits of room, far more text: exactly 64 bytes, nothing beyond.
  const String text(300, 'F');
  std::array<std::uint8_t, 66> area{};
  area.fill(0x11);
  // The count is in bytes: 64 of them use up 128 of the 300 digits.
  EXPECT_EQ(vcl::HexToBin(text.c_str(), area.data(), 64), 64);
  EXPECT_EQ(area[63], 0xFF);
  EXPECT_EQ(area[64], 0x11);
  EXPECT_EQ(vcl::HexToBin(nullptr, area.data(), 64), 0);
}

TEST(BinToHex, TwoUpperCaseDigitsPerByte) {
  const std::vector<std::uint8_t> bytes{0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(vcl::BinToHex(bytes), "000FA5FF");
  EXPECT_EQ(vcl::BinToHex(std::span<const std::uint8_t>{}), "");

  // The bounded form writes whole bytes only, never past its room.
  std::array<char, 6> text{};
  text.fill('#');
  // Room for five characters holds two whole bytes, so four are written and the fifth keeps its
  // marker, with no terminator added.
  EXPECT_EQ(vcl::BinToHex(bytes, std::span(text.data(), 5)), 4);
  EXPECT_EQ(String(text.data(), 6), "000F##");
}

TEST(HexRoundTrip, EveryByteValueSurvives) {
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  const String text = vcl::BinToHex(all);
  std::vector<std::uint8_t> back(256);
  ASSERT_EQ(vcl::HexToBin(text, back), 256);
  EXPECT_EQ(back, all);
}

}  // namespace
