// Strings, exceptions and the conversions between text and numbers or bytes
// that window code uses.
//
// Text is UTF-8 in std::string. "Line breaks" inside multi-line texts are "\n".
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace vcl {

using String = std::string;

// Base of every exception that window code raises and the application shows.
class Exception : public std::exception {
 public:
  explicit Exception(String message) : message_(std::move(message)) {}
  const String& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  String message_;
};

// A text that is not a number, or a number out of range.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Text to signed 32-bit integer. Accepts an optional sign followed either by
// decimal digits or by a hexadecimal prefix ("0x", "0X" or "$") and
// hexadecimal digits (at most 32 significant bits; 0xFFFFFFFF reads as -1).
// Nothing else is accepted: no blanks, no separators, no empty text.
// Raises EConvertError "'<text>' n'est pas une valeur entière correcte".
std::int32_t StrToInt(std::string_view text);

// Decimal text: digits, a leading '-' for negative values, nothing else.
String IntToStr(std::int64_t value);

// Hexadecimal text to bytes: each pair of digits (either case, first digit
// high) becomes one byte, in text order. Stops at the first pair that is not
// two hexadecimal digits, at a last unpaired digit, or when bytes is full.
// Returns the number of bytes written; never writes past bytes.
int HexToBin(std::string_view text, std::span<std::uint8_t> bytes);
int HexToBin(const char* text, std::uint8_t* buffer, int bufSize);  // text is NUL-terminated

// Bytes to hexadecimal text, two upper-case digits per byte, high digit first.
// The span form writes at most text.size() characters (whole bytes only, no
// terminator) and returns how many it wrote.
String BinToHex(std::span<const std::uint8_t> bytes);
int BinToHex(std::span<const std::uint8_t> bytes, std::span<char> text);

}  // namespace vcl
