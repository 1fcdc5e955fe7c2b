/*
 * Turns one line of text into the bytes of a frame or into signed 64-bit integers, and reports bad
 * input in the result with a column and a message. Both parsers clear the caller's vectors, pass
 * over leading blanks, answer Skip for an empty or '#' line, then read left to right and stop at
 * the first error. After an error the vectors still hold what was read before it, so look at the
 * kind first. Positions are 0-based inside and become 1-based columns in the result.
 */
#include "line_parsers.h"

#include <array>
#include <charconv>
#include <limits>

namespace morvela_cli {
namespace {

// Digits map to 0 to 15, so this value cannot be mistaken for one.
constexpr std::uint8_t kNotHex = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeHexTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kNotHex;
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  return table;
}
constexpr std::array<std::uint8_t, 256> kHex = MakeHexTable();

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A printable description of one character for a message.
std::string Describe(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F) return std::string("'") + c + "'";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("byte 0x") + kDigits[u >> 4] + kDigits[u & 15];
}

LineResult Error(std::size_t index, std::string message) { return {LineKind::Error, index + 1, std::move(message)}; }

}  // namespace

LineResult ParseHexLine(std::string_view line, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n && IsBlank(line[i])) ++i;
  if (i == n) return {LineKind::Skip, 0, {}};
  if (line[i] == '#') return {LineKind::Skip, 0, {}};
  if (i + 1 < n && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X')) i += 2;
  bytes.reserve((n - i) / 2);
  while (i < n) {
    const auto hi = kHex[static_cast<unsigned char>(line[i])];
    if (hi == kNotHex) {
      if (IsBlank(line[i])) {
        ++i;
        continue;
      }
      return Error(i, Describe(line[i]) + " is not a hexadecimal digit");
    }
    // With "abc", "ab" is stored and i is 2 at 'c', so the error names column 3.
    if (i + 1 == n) return Error(i, "odd number of hexadecimal digits: this digit has no pair");
    const auto lo = kHex[static_cast<unsigned char>(line[i + 1])];
    if (lo == kNotHex) {
      if (!IsBlank(line[i + 1])) return Error(i + 1, Describe(line[i + 1]) + " is not a hexadecimal digit");
      // A blank after a lone digit: either a split pair or an odd count.
      std::size_t j = i + 1;
      while (j < n && IsBlank(line[j])) ++j;
      // "a b" is a split pair, reported at the blank in column 2; "ab c " is an odd count,
      // reported at 'c' in column 4.
      if (j < n && kHex[static_cast<unsigned char>(line[j])] != kNotHex)
        return Error(i + 1, "blank inside a byte: the two digits of a pair must touch");
      return Error(i, "odd number of hexadecimal digits: this digit has no pair");
    }
    bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    i += 2;
  }
  return {LineKind::Data, 0, {}};
}

LineResult ParseValuesLine(std::string_view line, std::vector<std::int64_t>& values,
                           std::vector<std::size_t>& columns) {
  values.clear();
  columns.clear();
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n && IsBlank(line[i])) ++i;
  if (i == n || line[i] == '#') return {LineKind::Skip, 0, {}};
  bool need_value = false;  // after a comma, a value must follow
  while (i < n) {
    const char c = line[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    if (c == ',') {
      // A comma needs a value before it: ",1" fails at column 1 and "1,,2" at column 3, while "1
      // 2" needs no comma at all.
      if (need_value || values.empty()) return Error(i, "empty value before ','");
      need_value = true;
      ++i;
      continue;
    }
    // One token: up to the next blank or comma.
    std::size_t end = i;
    while (end < n && !IsBlank(line[end]) && line[end] != ',') ++end;
    std::string_view token = line.substr(i, end - i);
    bool negative = false;
    std::size_t at = 0;
    if (token[0] == '+' || token[0] == '-') {
      negative = token[0] == '-';
      at = 1;
    }
    int base = 10;
    if (token.size() > at + 1 && token[at] == '0' && (token[at + 1] == 'x' || token[at + 1] == 'X')) {
      base = 16;
      at += 2;
    }
    std::uint64_t magnitude = 0;
    const char* first = token.data() + at;
    const char* last = token.data() + token.size();
    // For an unsigned type from_chars takes neither a sign nor "0x", so both are passed over above
    // and "--5" is refused.
    const auto [ptr, ec] = std::from_chars(first, last, magnitude, base);
    if (first == last || ptr == first || (ec != std::errc{} && ec != std::errc::result_out_of_range) ||
        ptr != last) {
      const std::size_t bad = ptr == first ? i : i + static_cast<std::size_t>(ptr - token.data());
      return Error(bad, "'" + std::string(token) + "' is not an integer");
    }
    constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Negative numbers reach one further: 9223372036854775808 passes only with a minus sign.
    if (ec == std::errc::result_out_of_range || magnitude > kMaxPositive + (negative ? 1 : 0))
      return Error(i, "'" + std::string(token) + "' is beyond the 64-bit integers");
    // Negating in unsigned arithmetic avoids signed overflow at the lowest value, whose magnitude
    // has no positive int64_t.
    values.push_back(negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude));
    columns.push_back(i + 1);
    need_value = false;
    i = end;
  }
  // A comma was read, so n is at least 1 and n - 1 cannot wrap.
  if (need_value) return Error(n - 1, "a ',' ends the line: a value is missing");
  return {LineKind::Data, 0, {}};
}

}  // namespace morvela_cli
