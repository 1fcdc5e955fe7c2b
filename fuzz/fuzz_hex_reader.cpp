// Fuzz target: the text readers of the command-line tool (delta::frame's
// hexadecimal line and series line) and the tool's messages about them, on
// any line.
//
// Checked for a hexadecimal line: the outcome follows from the text (a line
// of blanks or a comment is skipped, as the tool's own skip test says; a
// frame's bytes are exactly its digit pairs; an error points inside the line
// and has a message), the line fed in pieces of every size gives the same
// result as in one piece, and the bytes of a frame written back as text in
// another accepted form read back the same.
// Checked for a series: the column the tool names for each value is where
// its text starts, in order, and the values written back read back the same.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "delta/frame/text.h"
#include "text_lines.h"

namespace {

using delta::frame::LineKind;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_hex_reader: %s\n", what);
  std::abort();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

struct HexResult {
  LineKind kind;
  std::vector<std::uint8_t> bytes;
  delta::frame::HexLine::Report report;
};

// The line fed to one reader in pieces of `piece` characters.
HexResult ReadHex(std::string_view line, std::size_t piece) {
  HexResult r{LineKind::Skip, std::vector<std::uint8_t>(line.size() / 2 + 1), {}};
  delta::frame::HexLine reader;
  std::size_t n = 0;
  for (std::size_t at = 0; at < line.size(); at += piece) {
    const std::size_t size = std::min(piece, line.size() - at);
    if (n + size / 2 + 1 > r.bytes.size()) Fail("more bytes than the line's digit pairs");
    n += reader.Feed(line.data() + at, size, r.bytes.data() + n);
  }
  r.kind = reader.End();
  r.report = reader.Last();
  r.bytes.resize(n);
  return r;
}

void CheckHex(std::string_view line) {
  const HexResult whole = ReadHex(line, line.size() + 1);
  for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
    const HexResult cut = ReadHex(line, piece);
    if (cut.kind != whole.kind || (whole.kind == LineKind::Data && cut.bytes != whole.bytes) ||
        cut.report.error != whole.report.error || cut.report.column != whole.report.column)
      Fail("a line fed in pieces reads otherwise than whole");
  }
  std::size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  const bool skip = first == line.size() || line[first] == '#';
  if ((whole.kind == LineKind::Skip) != skip) Fail("skipped lines are blank lines and comments");
  if (morvela_cli::IsSkipLine(line) != skip) Fail("the tool's skip test differs from the reader's");
  if (whole.kind == LineKind::Error) {
    if (whole.report.column < 1 || whole.report.column > line.size()) Fail("error column outside the line");
    if (morvela_cli::HexErrorMessage(whole.report).empty()) Fail("error without a message");
    return;
  }
  if (whole.kind != LineKind::Data) return;
  if (whole.report.bytes != whole.bytes.size()) Fail("the reported length is not the bytes written");
  // The digits of the line, prefix and blanks left out, must be the bytes.
  std::size_t at = first;
  if (at + 1 < line.size() && line[at] == '0' && (line[at + 1] == 'x' || line[at + 1] == 'X')) at += 2;
  std::string digits;
  for (; at < line.size(); ++at) {
    const char c = line[at];
    if (IsBlank(c)) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) Fail("a frame holds a character that is no digit");
    digits.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string expected;
  for (auto b : whole.bytes) {
    expected.push_back(kDigits[b >> 4]);
    expected.push_back(kDigits[b & 15]);
  }
  if (digits != expected) Fail("the bytes are not the line's digit pairs");
  // Written again upper case, with a prefix and blanks between pairs.
  std::string again = " 0X";
  for (std::size_t i = 0; i < expected.size(); i += 2) {
    again.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(expected[i]))));
    again.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(expected[i + 1]))));
    again += (i / 2) % 2 ? "\t" : " ";
  }
  const HexResult reread = ReadHex(again, again.size());
  if (reread.kind != LineKind::Data || reread.bytes != whole.bytes) Fail("a frame written again does not read back");
}

void CheckValues(std::string_view line) {
  std::vector<std::int64_t> values((line.size() + 1) / 2 + 1);
  const delta::frame::SeriesReport result = delta::frame::ParseSeriesLine(line.data(), line.size(), values.data());
  if ((result.kind == LineKind::Skip) != morvela_cli::IsSkipLine(line))
    Fail("the tool's skip test differs from the series reader's");
  if (result.kind == LineKind::Error) {
    if (result.column < 1 || result.column > line.size()) Fail("error column outside the series line");
    if (morvela_cli::SeriesErrorMessage(line, result).empty()) Fail("series error without a message");
    return;
  }
  if (result.kind != LineKind::Data) return;
  if (result.count == 0) Fail("a series without a value");
  values.resize(result.count);
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::uint64_t column = morvela_cli::ValueColumn(line, i);
    if (column < 1 || column > line.size()) Fail("value column outside the line");
    if (column <= previous) Fail("value columns out of order");
    previous = column;
    const char c = line[column - 1];
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '+') Fail("a value starts elsewhere");
  }
  std::string again;
  for (std::size_t i = 0; i < values.size(); ++i) again += (i ? (i % 2 ? ", " : " ;") : "") + std::to_string(values[i]);
  std::vector<std::int64_t> reread((again.size() + 1) / 2 + 1);
  const delta::frame::SeriesReport second = delta::frame::ParseSeriesLine(again.data(), again.size(), reread.data());
  reread.resize(second.count);
  if (second.kind != LineKind::Data || reread != values) Fail("a series written again does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  CheckHex(line);
  CheckValues(line);
  return 0;
}
