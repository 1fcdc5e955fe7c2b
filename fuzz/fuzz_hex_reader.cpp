// Fuzz target: the command-line tool's line readers (a hexadecimal frame, a
// series of integers) on any line.
//
// Checked for a hexadecimal line: the outcome follows from the text (a line
// of blanks or a comment is skipped; a frame's bytes are exactly its digit
// pairs; an error points inside the line with a message), and the bytes of a
// frame written back as text in another accepted form read back the same.
// Checked for a series: every value has the column where its text starts, in
// order, and the values written back read back the same.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "line_parsers.h"

namespace {

using morvela_cli::LineKind;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_hex_reader: %s\n", what);
  std::abort();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

void CheckHex(std::string_view line) {
  std::vector<std::uint8_t> bytes;
  const auto result = morvela_cli::ParseHexLine(line, bytes);
  std::size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  const bool skip = first == line.size() || line[first] == '#';
  if ((result.kind == LineKind::Skip) != skip) Fail("skipped lines are blank lines and comments");
  if (result.kind == LineKind::Error) {
    if (result.column < 1 || result.column > line.size()) Fail("error column outside the line");
    if (result.message.empty()) Fail("error without a message");
    return;
  }
  if (result.kind != LineKind::Data) return;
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
  std::vector<std::uint8_t> reread;
  if (morvela_cli::ParseHexLine(again, reread).kind != LineKind::Data || reread != bytes)
    Fail("a frame written again does not read back");
}

void CheckValues(std::string_view line) {
  std::vector<std::int64_t> values;
  std::vector<std::size_t> columns;
  const auto result = morvela_cli::ParseValuesLine(line, values, columns);
  if (result.kind == LineKind::Error) {
    if (result.column < 1 || result.column > line.size()) Fail("error column outside the series line");
    return;
  }
  if (result.kind != LineKind::Data) return;
  if (values.empty() || values.size() != columns.size()) Fail("one column per value");
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] < 1 || columns[i] > line.size()) Fail("value column outside the line");
    if (i > 0 && columns[i] <= columns[i - 1]) Fail("value columns out of order");
    const char c = line[columns[i] - 1];
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '+') Fail("a value starts elsewhere");
  }
  std::string again;
  for (std::size_t i = 0; i < values.size(); ++i) again += (i ? ", " : "") + std::to_string(values[i]);
  std::vector<std::int64_t> reread;
  if (morvela_cli::ParseValuesLine(again, reread, columns).kind != LineKind::Data || reread != values)
    Fail("a series written again does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  CheckHex(line);
  CheckValues(line);
  return 0;
}
