// The text parsers: one table of lines each, and the hexadecimal parser fed
// the same lines cut at every place gives what it gives for the whole line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "delta/frame/text.h"

namespace {

using delta::frame::HexError;
using delta::frame::LineKind;
using delta::frame::SeriesError;

// Each table row pairs an input line with the kind it must parse to and the values or error
// expected. Every row goes through a one-call parser; the hexadecimal rows also go through a
// HexLine object, fed three consecutive pieces and then ended. Kind decides what else is compared:
// values for Data, error and column for Error, nothing more for Skip.
struct HexRow {
  std::string line;
  LineKind kind;
  std::vector<std::uint8_t> bytes;  // Data
  HexError error;
  // Counted from 1; the 0 in Skip and Data rows is a filler that is not compared.
  std::uint64_t column;
};

// A '#' opens a comment only when nothing but blanks precede it, so "0a #" fails at column 4. In
// "0a1 b2" the blank at column 4 splits a pair, while "0a1 #" has no digit after it and reports
// the odd digit at 3. The last literal is in two parts because "\xBF00" would be read as one
// escape.
const HexRow kHexRows[] = {
    {"", LineKind::Skip, {}, HexError::None, 0},
    {" \t\r\v\f", LineKind::Skip, {}, HexError::None, 0},
    {"  # 12 zz", LineKind::Skip, {}, HexError::None, 0},
    {"0A1b", LineKind::Data, {0x0A, 0x1B}, HexError::None, 0},
    {"0x0A 1b\r", LineKind::Data, {0x0A, 0x1B}, HexError::None, 0},
    {"0X 0a", LineKind::Data, {0x0A}, HexError::None, 0},
    {"0x", LineKind::Data, {}, HexError::None, 0},
    {"\f00\v01\t", LineKind::Data, {0x00, 0x01}, HexError::None, 0},
    {"00", LineKind::Data, {0x00}, HexError::None, 0},
    {"0", LineKind::Error, {}, HexError::OddDigits, 1},
    {"0a1", LineKind::Error, {}, HexError::OddDigits, 3},
    {"0a 1 ", LineKind::Error, {}, HexError::OddDigits, 4},
    {"0a1 b2", LineKind::Error, {}, HexError::SplitPair, 4},
    {"0a1 #", LineKind::Error, {}, HexError::OddDigits, 3},
    {"0ag1", LineKind::Error, {}, HexError::NotHexDigit, 3},
    {"0a #", LineKind::Error, {}, HexError::NotHexDigit, 4},
    {"x0", LineKind::Error, {}, HexError::NotHexDigit, 1},
    {"0x0x", LineKind::Error, {}, HexError::NotHexDigit, 4},
    {"\xEF\xBB\xBF" "00", LineKind::Error, {}, HexError::NotHexDigit, 1},
};

TEST(HexLine, TableOfLines) {
  for (const HexRow& row : kHexRows) {
    // Two digits make a byte, so half the length is enough; the extra element keeps data()
    // pointing at storage for an empty line.
    std::vector<std::uint8_t> out(row.line.size() / 2 + 1);
    delta::frame::HexLine::Report report{};
    const LineKind kind = delta::frame::ParseHexLine(row.line.data(), row.line.size(), out.data(), &report);
    SCOPED_TRACE("line '" + row.line + "'");
    EXPECT_EQ(kind, row.kind);
    if (kind == LineKind::Data) {
      out.resize(report.bytes);
      EXPECT_EQ(out, row.bytes);
    }
    if (kind == LineKind::Error) {
      EXPECT_EQ(report.error, row.error);
      EXPECT_EQ(report.column, row.column);
    }
  }
}

TEST(HexLine, AnyCutGivesTheWholeLinesResult) {
  for (const HexRow& row : kHexRows) {
    const std::size_t n = row.line.size();
    for (std::size_t a = 0; a <= n; ++a) {
      // Both bounds are inclusive, so empty pieces occur too. With "0A1b", a = 1 and b = 3 feed
      // "0", "A1", "b", and both pairs straddle a cut.
      for (std::size_t b = a; b <= n; ++b) {
        delta::frame::HexLine line;
        std::vector<std::uint8_t> out(n + 3);
        std::size_t got = 0;
        got += line.Feed(row.line.data(), a, out.data() + got);
        got += line.Feed(row.line.data() + a, b - a, out.data() + got);
        got += line.Feed(row.line.data() + b, n - b, out.data() + got);
        const LineKind kind = line.End();
        ASSERT_EQ(kind, row.kind) << row.line << " cut at " << a << ", " << b;
        if (kind == LineKind::Data) {
          out.resize(got);
          ASSERT_EQ(out, row.bytes);
          ASSERT_EQ(line.Last().bytes, got);
        } else if (kind == LineKind::Error) {
          // The first error must survive later pieces: "0ag1" cut after the g still reports column
          // 3.
          ASSERT_EQ(line.Last().error, row.error);
          ASSERT_EQ(line.Last().column, row.column);
        }
      }
    }
  }
}

struct SeriesRow {
  std::string line;
  LineKind kind;
  std::vector<std::int64_t> values;
  SeriesError error;
  // For NotInteger this is the character that breaks the number, 4 for "2x" in "1 2x 3"; for
  // OutOfRange it is where the token starts.
  std::uint64_t column;
  std::string token;
};

TEST(SeriesLine, TableOfLines) {
  const SeriesRow rows[] = {
      {"", LineKind::Skip, {}, SeriesError::None, 0, ""},
      {"  # 1 2", LineKind::Skip, {}, SeriesError::None, 0, ""},
      {"1 2,3;4", LineKind::Data, {1, 2, 3, 4}, SeriesError::None, 0, ""},
      {" -1 , +2 ;0x10 -0x10\r", LineKind::Data, {-1, 2, 16, -16}, SeriesError::None, 0, ""},
      {"9223372036854775807 -9223372036854775808", LineKind::Data, {INT64_MAX, INT64_MIN}, SeriesError::None, 0, ""},
      {"9223372036854775808", LineKind::Error, {}, SeriesError::OutOfRange, 1, "9223372036854775808"},
      {"1 99999999999999999999999", LineKind::Error, {}, SeriesError::OutOfRange, 3, "99999999999999999999999"},
      {"1 2x 3", LineKind::Error, {}, SeriesError::NotInteger, 4, "2x"},
      {"1 - 3", LineKind::Error, {}, SeriesError::NotInteger, 3, "-"},
      {"0x", LineKind::Error, {}, SeriesError::NotInteger, 2, "0x"},
      {"1.5", LineKind::Error, {}, SeriesError::NotInteger, 2, "1.5"},
      {",1", LineKind::Error, {}, SeriesError::EmptyValue, 1, ","},
      {"1,,2", LineKind::Error, {}, SeriesError::EmptyValue, 3, ","},
      {"1;, 2", LineKind::Error, {}, SeriesError::EmptyValue, 3, ","},
      {"1, 2 ,", LineKind::Error, {}, SeriesError::MissingLast, 6, ","},
  };
  for (const SeriesRow& row : rows) {
    // Values need a separator between them, so the densest line alternates: "1 2,3;4" has 7
    // characters and 4 values.
    std::vector<std::int64_t> values((row.line.size() + 1) / 2);
    const auto r = delta::frame::ParseSeriesLine(row.line.data(), row.line.size(), values.data());
    SCOPED_TRACE("line '" + row.line + "'");
    EXPECT_EQ(r.kind, row.kind);
    if (r.kind == LineKind::Data) {
      values.resize(r.count);
      EXPECT_EQ(values, row.values);
    }
    if (r.kind == LineKind::Error) {
      EXPECT_EQ(r.error, row.error);
      EXPECT_EQ(r.column, row.column);
      // Token offsets count from 0 with the end excluded, unlike column: "2x" in "1 2x 3" spans 2
      // to 4.
      EXPECT_EQ(row.line.substr(r.token_begin, r.token_end - r.token_begin), row.token);
    }
  }
}

}  // namespace
