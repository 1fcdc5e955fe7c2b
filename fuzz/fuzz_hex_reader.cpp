// Fuzz target: the text parsers of the frame contract (a hexadecimal frame,
// a series of integers) on any line.
//
// Checked for a hexadecimal line: the outcome follows from the text (a line
// of blanks or a comment is skipped; a frame's bytes are exactly its digit
// pairs; an error points inside the line with a message; the line fed in
// pieces cut anywhere gives the same result), and the bytes of a frame
// written back as text in another accepted form read back the same.
// Checked for a series: an error points inside the line at its token, and
// the values written back read back the same.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "delta/frame/text.h"

namespace {

using delta::frame::LineKind;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_hex_reader: %s\n", what);
  std::abort();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The line through HexLine fed in two pieces cut at `cut`.
LineKind ParseInPieces(std::string_view line, std::size_t cut, std::vector<std::uint8_t>& bytes,
                       delta::frame::HexLine::Report& report) {
  bytes.assign(line.size() / 2 + 2, 0);
  delta::frame::HexLine parser;
  std::size_t n = parser.Feed(line.data(), cut, bytes.data());
  n += parser.Feed(line.data() + cut, line.size() - cut, bytes.data() + n);
  const LineKind kind = parser.End();
  report = parser.Last();
  bytes.resize(kind == LineKind::Data ? n : 0);
  return kind;
}

void CheckHex(std::string_view line, std::size_t cut) {
  std::vector<std::uint8_t> bytes(line.size() / 2 + 1);
  delta::frame::HexLine::Report report{};
  const LineKind kind = delta::frame::ParseHexLine(line.data(), line.size(), bytes.data(), &report);
  bytes.resize(kind == LineKind::Data ? report.bytes : 0);
  std::vector<std::uint8_t> pieces;
  delta::frame::HexLine::Report piece_report{};
  if (ParseInPieces(line, cut, pieces, piece_report) != kind || pieces != bytes ||
      piece_report.error != report.error || piece_report.column != report.column)
    Fail("a line fed in pieces reads otherwise");
  std::size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  const bool skip = first == line.size() || line[first] == '#';
  if ((kind == LineKind::Skip) != skip) Fail("skipped lines are blank lines and comments");
  if (kind == LineKind::Error) {
    if (report.column < 1 || report.column > line.size()) Fail("error column outside the line");
    if (*delta::frame::HexErrorText(report.error) == '\0') Fail("error without a message");
    return;
  }
  if (kind != LineKind::Data) return;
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
  for (auto b : bytes) {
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
  std::vector<std::uint8_t> reread(again.size() / 2 + 1);
  if (delta::frame::ParseHexLine(again.data(), again.size(), reread.data(), &report) != LineKind::Data)
    Fail("a frame written again does not read back");
  reread.resize(report.bytes);
  if (reread != bytes) Fail("a frame written again reads back otherwise");
}

void CheckValues(std::string_view line) {
  std::vector<std::int64_t> values((line.size() + 1) / 2 + 1);
  const auto r = delta::frame::ParseSeriesLine(line.data(), line.size(), values.data());
  if (r.kind == LineKind::Error) {
    if (r.column < 1 || r.column > line.size()) Fail("error column outside the series line");
    if (r.token_begin >= r.token_end || r.token_end > line.size()) Fail("error token outside the line");
    if (r.column - 1 < r.token_begin || r.column - 1 >= r.token_end) Fail("error column outside its token");
    return;
  }
  if (r.kind != LineKind::Data) return;
  if (r.count == 0) Fail("a series without values");
  values.resize(r.count);
  std::string again;
  for (std::size_t i = 0; i < values.size(); ++i) again += (i ? (i % 2 ? ", " : " ;") : "") + std::to_string(values[i]);
  std::vector<std::int64_t> reread((again.size() + 1) / 2 + 1);
  const auto back = delta::frame::ParseSeriesLine(again.data(), again.size(), reread.data());
  reread.resize(back.count);
  if (back.kind != LineKind::Data || reread != values) Fail("a series written again does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says where the hexadecimal line is cut in two.
  const std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);
  CheckHex(line, data[0] % (line.size() + 1));
  CheckValues(line);
  return 0;
}
