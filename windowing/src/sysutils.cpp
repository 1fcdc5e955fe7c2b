/*
 * Converts between integers and text and between bytes and hexadecimal digits. StrToInt throws
 * when any part of the text does not fit, while HexToBin stops at the first unusable pair and
 * returns how many bytes it stored. The pointer form of HexToBin and the string form of BinToHex
 * hand their work to the span forms.
 */
#include "vcl/sysutils.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "messages.h"

namespace vcl {
namespace {

[[noreturn]] void NotAnInteger(std::string_view text) {
  throw EConvertError(messages::NotAnInteger(text));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::int32_t StrToInt(std::string_view text) {
  std::string_view rest = text;
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    // The sign comes before any prefix, so "-$10" is read as base 16 and gives -16.
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  int base = 10;
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    base = 16;
    rest.remove_prefix(2);
  } else if (rest.starts_with('$')) {
    base = 16;
    rest.remove_prefix(1);
  }
  // from_chars alone would accept a second sign or stop early; every
  // character must be a digit of the base.
  if (rest.empty()) NotAnInteger(text);
  for (char c : rest) {
    const int d = HexDigit(c);
    if (d < 0 || d >= base) NotAnInteger(text);
  }
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, base);
  // With every digit already checked, this catches numbers too large for 64 bits.
  if (ec != std::errc{} || end != rest.data() + rest.size()) NotAnInteger(text);

  if (base == 16) {
    // Hexadecimal gives the 32-bit pattern: 0xFFFFFFFF is -1.
    if (magnitude > std::numeric_limits<std::uint32_t>::max()) NotAnInteger(text);
    const auto bits = static_cast<std::uint32_t>(magnitude);
    // Negated as unsigned, where wrapping is defined: "-0xFFFFFFFF" gives 1.
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not. The
  // negation below is done in 64 bits because 2147483648 does not fit in 32 signed ones.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (magnitude > limit) NotAnInteger(text);
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                  : static_cast<std::int32_t>(magnitude);
}

String IntToStr(std::int64_t value) {
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 24 characters hold every 64-bit value
  return String(buffer, end);
}

int HexToBin(std::string_view text, std::span<std::uint8_t> bytes) {
  std::size_t produced = 0;
  // Needs a whole pair and room for its byte: "A1B" stores A1 and returns 1, leaving the odd digit
  // unread.
  while (produced < bytes.size() && 2 * produced + 1 < text.size()) {
    const int high = HexDigit(text[2 * produced]);
    const int low = HexDigit(text[2 * produced + 1]);
    if (high < 0 || low < 0) break;
    bytes[produced++] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return static_cast<int>(produced);
}

int HexToBin(const char* text, std::uint8_t* buffer, int bufSize) {
  if (text == nullptr || buffer == nullptr || bufSize <= 0) return 0;
  // Reads no further than the pairs that can be stored, nor past the end.
  std::size_t length = 0;
  const auto limit = 2 * static_cast<std::size_t>(bufSize);
  while (length < limit && text[length] != '\0') ++length;
  return HexToBin(std::string_view(text, length), std::span(buffer, static_cast<std::size_t>(bufSize)));
}

String BinToHex(std::span<const std::uint8_t> bytes) {
  String text(2 * bytes.size(), '0');
  BinToHex(bytes, std::span(text.data(), text.size()));
  return text;
}

int BinToHex(std::span<const std::uint8_t> bytes, std::span<char> text) {
  // Writes whole bytes and no terminator: 3 bytes into 5 characters store 2 bytes and return 4.
  const std::size_t whole = std::min(bytes.size(), text.size() / 2);
  for (std::size_t i = 0; i < whole; ++i) {
    text[2 * i] = kHexDigits[bytes[i] >> 4];
    text[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
  }
  return static_cast<int>(2 * whole);
}

}  // namespace vcl
