#include "text_lines.h"

namespace morvela_cli {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Text quoted for a message: printable ASCII as it is, any other byte as
// \xNN, so that a message never carries control characters to a terminal.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHexDigits[u >> 4]);
      out.push_back(kHexDigits[u & 15]);
    }
  }
  return out + "'";
}

bool IsSeparator(char c) { return c == ',' || c == ';'; }

}  // namespace

std::string HexErrorMessage(const delta::frame::HexLine::Report& report) {
  const std::string words = delta::frame::HexErrorText(report.error);
  if (report.error != delta::frame::HexError::NotHexDigit) return words;
  const auto u = static_cast<unsigned char>(report.character);
  if (u >= 0x20 && u < 0x7F) return std::string("'") + report.character + "' " + words;
  return std::string("byte 0x") + kHexDigits[u >> 4] + kHexDigits[u & 15] + " " + words;
}

std::string SeriesErrorMessage(std::string_view line, const delta::frame::SeriesReport& report) {
  const std::string words = delta::frame::SeriesErrorText(report.error);
  switch (report.error) {
    case delta::frame::SeriesError::NotInteger:
    case delta::frame::SeriesError::OutOfRange:
      return Quoted(line.substr(report.token_begin, report.token_end - report.token_begin)) + " " + words;
    default: return words;
  }
}

std::uint64_t ValueColumn(std::string_view line, std::size_t index) {
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (delta::frame::IsBlank(line[i]) || IsSeparator(line[i]))) ++i;
    if (i == line.size() || index == 0) return i + 1;
    while (i < line.size() && !delta::frame::IsBlank(line[i]) && !IsSeparator(line[i])) ++i;
    --index;
  }
}

}  // namespace morvela_cli
