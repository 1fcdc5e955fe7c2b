// The tool's line readers: hexadecimal frames and integer series.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_parsers.h"

namespace {

using morvela_cli::LineKind;
using morvela_cli::ParseHexLine;
using morvela_cli::ParseValuesLine;

// One input line with the result ParseHexLine should give for it. The test compares the bytes only
// for Data and the column only for Error, so the other rows carry an empty list or 0 there as
// filler.
struct HexCase {
  const char* line;
  LineKind kind;
  std::vector<std::uint8_t> bytes;  // Data
  // Counted from 1 over the whole line, blanks and prefix included: "0x0x12" fails at its second
  // x, column 4. An odd digit count points at the unpaired digit, so "12 3" gives 4.
  std::size_t column;               // Error
};

TEST(HexLine, AcceptsSkipsAndRefusesAsDocumented) {
  // A bare "0x" is Data with no bytes, while an empty or blank line is Skip. A # starts a comment
  // only as the first non-blank character; after digits it is an error.
  const HexCase cases[] = {
      {"1a2B", LineKind::Data, {0x1A, 0x2B}, 0},
      {"0x1A2b", LineKind::Data, {0x1A, 0x2B}, 0},
      {"0X00ff", LineKind::Data, {0x00, 0xFF}, 0},
      {"  12 34\t56  \r", LineKind::Data, {0x12, 0x34, 0x56}, 0},
      {"0x 12 34", LineKind::Data, {0x12, 0x34}, 0},
      {"0x", LineKind::Data, {}, 0},
      {"", LineKind::Skip, {}, 0},
      {" \t\r", LineKind::Skip, {}, 0},
      {"# a comment 12", LineKind::Skip, {}, 0},
      {"   # indented comment", LineKind::Skip, {}, 0},
      {"12g4", LineKind::Error, {}, 3},
      {"zz", LineKind::Error, {}, 1},
      {"123", LineKind::Error, {}, 3},
      {"12 3", LineKind::Error, {}, 4},
      {"1 2", LineKind::Error, {}, 2},
      {"12 34 5 ", LineKind::Error, {}, 7},
      {"0x0x12", LineKind::Error, {}, 4},
      {"12,34", LineKind::Error, {}, 3},
      {"12 #34", LineKind::Error, {}, 4},
      {"\xff" "12", LineKind::Error, {}, 1},
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(c.line);
    // Filled beforehand so that a parser that appends to old content fails, most plainly on "0x",
    // which must leave the vector empty.
    std::vector<std::uint8_t> bytes{9, 9};
    const auto result = ParseHexLine(c.line, bytes);
    EXPECT_EQ(result.kind, c.kind);
    if (c.kind == LineKind::Data) {
      EXPECT_EQ(bytes, c.bytes);
    }
    if (c.kind == LineKind::Error) {
      EXPECT_EQ(result.column, c.column);
      EXPECT_FALSE(result.message.empty());
    }
  }
}

TEST(HexLine, MessagesSayWhatIsWrong) {
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(ParseHexLine("12g4", bytes).message, "'g' is not a hexadecimal digit");
  EXPECT_EQ(ParseHexLine("\x01", bytes).message, "byte 0x01 is not a hexadecimal digit");
  // Only a fragment is matched here and below, so the rest of the wording may change.
  EXPECT_NE(ParseHexLine("123", bytes).message.find("odd number"), std::string::npos);
  EXPECT_NE(ParseHexLine("1 2", bytes).message.find("blank inside a byte"), std::string::npos);
}

struct ValuesCase {
  const char* line;
  LineKind kind;
  std::vector<std::int64_t> values;
  // The start of each value, counted from 1 with its sign: in " 1 -2\t+3 " they are 2, 4 and 7.
  std::vector<std::size_t> columns;
  // A malformed number is reported at the offending character ("1 2x" gives 4), one beyond 64 bits
  // at its start.
  std::size_t error_column;
};

TEST(ValuesLine, AcceptsSkipsAndRefusesAsDocumented) {
  const ValuesCase cases[] = {
      {"1,2,3", LineKind::Data, {1, 2, 3}, {1, 3, 5}, 0},
      {" 1 -2\t+3 ", LineKind::Data, {1, -2, 3}, {2, 4, 7}, 0},
      {"1, 2 ,3", LineKind::Data, {1, 2, 3}, {1, 4, 7}, 0},
      {"0x1F -0x10", LineKind::Data, {31, -16}, {1, 6}, 0},
      {"9223372036854775807 -9223372036854775808", LineKind::Data,
       {INT64_MAX, INT64_MIN}, {1, 21}, 0},
      {"", LineKind::Skip, {}, {}, 0},
      {"# 1 2 3", LineKind::Skip, {}, {}, 0},
      {"1,,2", LineKind::Error, {}, {}, 3},
      {",1", LineKind::Error, {}, {}, 1},
      {"1,", LineKind::Error, {}, {}, 2},
      {"1 2x", LineKind::Error, {}, {}, 4},
      {"1 abc", LineKind::Error, {}, {}, 3},
      {"-", LineKind::Error, {}, {}, 1},
      {"1 2.5", LineKind::Error, {}, {}, 4},
      {"9223372036854775808", LineKind::Error, {}, {}, 1},
      {"-9223372036854775809", LineKind::Error, {}, {}, 1},
      {"99999999999999999999999", LineKind::Error, {}, {}, 1},
  };
  for (const ValuesCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::int64_t> values{7};
    std::vector<std::size_t> columns{7};
    const auto result = ParseValuesLine(c.line, values, columns);
    EXPECT_EQ(result.kind, c.kind);
    // After Skip or Error the contents of both vectors are left unchecked.
    if (c.kind == LineKind::Data) {
      EXPECT_EQ(values, c.values);
      EXPECT_EQ(columns, c.columns);
    }
    if (c.kind == LineKind::Error) {
      EXPECT_EQ(result.column, c.error_column) << result.message;
    }
  }
}

}  // namespace
