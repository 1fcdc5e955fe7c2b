// What the tool says about text lines: the messages for hexadecimal and
// series lines that do not parse (the character or token shown, invisible
// characters and control bytes escaped), the column of a value named in a
// message, and which lines it counts as frames when it numbers a batch
// before decoding it (the same lines as delta::frame's parsers skip).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_lines.h"

namespace {

using namespace delta::frame;
using morvela_cli::HexErrorMessage;
using morvela_cli::IsSkipLine;
using morvela_cli::NameCharacter;
using morvela_cli::Visible;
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

// With the line at hand, a character of several bytes is named whole: an
// invisible one by its code point (and its name when it has a usual one), a
// visible one as itself with its code point, which tells look-alikes apart.
TEST(HexMessages, NameCharactersOfSeveralBytesWhole) {
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"12\xC2\xA0" "34", "U+00A0 (no-break space) is not a hexadecimal digit"},
      {"\xEF\xBB\xBF" "1234", "U+FEFF (byte-order mark) is not a hexadecimal digit"},
      {"12\xE2\x80\x8B", "U+200B (zero-width space) is not a hexadecimal digit"},
      {"12\xE2\x80\x87", "U+2007 (figure space) is not a hexadecimal digit"},
      {"1\xE2\x81\xA3" "2", "U+2063 is not a hexadecimal digit"},
      {"12\xD0\xB0" "b", "'\xD0\xB0' (U+0430) is not a hexadecimal digit"},  // Cyrillic a
      {"12\xC2\x85", "U+0085 is not a hexadecimal digit"},                   // a C1 control
      {"12\xC2", "byte 0xC2 is not a hexadecimal digit"},                     // cut at the line's end
      {"12\xC0\xAF", "byte 0xC0 is not a hexadecimal digit"},                // an overlong '/'
      {"12\xED\xA0\x80", "byte 0xED is not a hexadecimal digit"},           // a surrogate
      {"12\x7F", "byte 0x7F is not a hexadecimal digit"},
  };
  for (const auto& c : cases) {
    const HexLine::Report report = HexReport(c.line);
    ASSERT_EQ(report.error, HexError::NotHexDigit) << c.line;
    EXPECT_EQ(HexErrorMessage(report, std::string_view(c.line).substr(report.column - 1)), c.message) << c.line;
  }
}

TEST(VisibleText, EscapesWhatATerminalWouldNotShowAsItIs) {
  EXPECT_EQ(Visible("frames.hex"), "frames.hex");
  EXPECT_EQ(Visible("caf\xC3\xA9.hex"), "caf\xC3\xA9.hex");
  EXPECT_EQ(Visible("a\nb\tc"), "a<0x0A>b<0x09>c");
  EXPECT_EQ(Visible("\xEF\xBB\xBF" "x\xC2\xA0y"), "<U+FEFF>x<U+00A0>y");
  EXPECT_EQ(Visible("\x1B[2J\xFF"), "<0x1B>[2J<0xFF>");
  EXPECT_EQ(NameCharacter(""), "the end of the line");
  EXPECT_EQ(NameCharacter("g"), "'g'");
}

TEST(SeriesMessages, QuoteTheTokenAndEscapeControlBytes) {
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"1 2x 3", "'2x' is not an integer"},
      {"1 99999999999999999999999", "'99999999999999999999999' is beyond the 64-bit integers"},
      {std::string("1 \x1b[2J"), "'<0x1B>[2J' is not an integer"},
      {"1 2\xC2\xA0" "3", "'2<U+00A0>3' is not an integer"},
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
