// What the tool says about text lines: the messages for hexadecimal and
// series lines that do not parse (the character or token shown, control
// bytes escaped), the column of a value named in a message, and which lines
// it counts as frames when it numbers a batch before decoding it (the same
// lines as delta::frame's parsers skip).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_lines.h"

namespace {

using namespace delta::frame;
using morvela_cli::HexErrorMessage;
using morvela_cli::IsSkipLine;
using morvela_cli::SeriesErrorMessage;
using morvela_cli::ValueColumn;

HexLine::Report HexReport(const std::string& line) {
  std::vector<std::uint8_t> bytes(line.size() / 2 + 1);
  HexLine::Report report{};
  ParseHexLine(line.data(), line.size(), bytes.data(), &report);
  return report;
}

TEST(HexMessages, NameTheCharacterOrTheFault) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"12g4", "'g' is not a hexadecimal digit"},
      {"12,34", "',' is not a hexadecimal digit"},
      {"\x01", "byte 0x01 is not a hexadecimal digit"},
      {"12\xff", "byte 0xFF is not a hexadecimal digit"},
      {"123", "odd number of hexadecimal digits: this digit has no pair"},
      {"1 2", "blank inside a byte: the two digits of a pair must touch"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexErrorMessage(HexReport(c.line)), c.message) << c.line;
}

TEST(SeriesMessages, QuoteTheTokenAndEscapeControlBytes) {
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"1 2x 3", "'2x' is not an integer"},
      {"1 99999999999999999999999", "'99999999999999999999999' is beyond the 64-bit integers"},
      {std::string("1 \x1b[2J"), "'\\x1B[2J' is not an integer"},
      {"1,,2", "empty value before the separator"},
      {"1;", "a separator ends the line: a value is missing"},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> values(c.line.size() + 1);
    const SeriesReport r = ParseSeriesLine(c.line.data(), c.line.size(), values.data());
    ASSERT_EQ(r.kind, LineKind::Error) << c.line;
    EXPECT_EQ(SeriesErrorMessage(c.line, r), c.message);
  }
}

TEST(ValueColumns, WhereEachValueOfAParsedLineStarts) {
  const std::string line = "  5,-3 ;\t1000 , 0x10";
  const std::uint64_t columns[] = {3, 5, 10, 17};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(ValueColumn(line, i), columns[i]) << i;
}

TEST(SkipLines, AreTheLinesTheParsersSkip) {
  for (const std::string line : {"", " \t\r", "# x", "  #12", "\v\f", "12", " 0x", "x#", "0x # 12", "\t1 2"}) {
    std::vector<std::uint8_t> bytes(line.size() / 2 + 1);
    HexLine::Report report{};
    const bool hex_skip = ParseHexLine(line.data(), line.size(), bytes.data(), &report) == LineKind::Skip;
    std::vector<std::int64_t> values(line.size() + 1);
    const bool series_skip = ParseSeriesLine(line.data(), line.size(), values.data()).kind == LineKind::Skip;
    EXPECT_EQ(IsSkipLine(line), hex_skip) << line;
    EXPECT_EQ(IsSkipLine(line), series_skip) << line;
  }
}

}  // namespace
