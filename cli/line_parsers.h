// The two text inputs of the tool: a line of hexadecimal text holding one
// frame (decode, inspect) and a line of integers holding one series (encode).
// Both work on one line at a time, so that a file of any size is read with a
// memory footprint bounded by its longest line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvela_cli {

enum class LineKind : std::uint8_t {
  Data,   // a frame or a series
  Skip,   // empty, blank or a comment (first non-blank character '#')
  Error,  // not a frame / not a series: see `column` and `message`
};

struct LineResult {
  LineKind kind;
  std::size_t column;   // Error: 1-based column of the offending character
  std::string message;  // Error: what is wrong, in words
};

// Parses one line of hexadecimal text (no line terminator; a trailing '\r' is
// taken as a blank) into `bytes` (cleared first). Accepted: upper or lower
// case digits, one optional leading "0x"/"0X", blanks (spaces, tabs) between
// pairs and around the text. A blank inside a pair, any other character or an
// odd number of digits makes the line an error.
LineResult ParseHexLine(std::string_view line, std::vector<std::uint8_t>& bytes);

// Parses one line of integers separated by commas and/or blanks into
// `values` (cleared first), recording the 1-based column where each starts in
// `columns`. Decimal integers with an optional sign; "0x" hexadecimal is also
// accepted. A token that is no integer, an empty field between two commas or a
// number beyond 64 bits makes the line an error.
LineResult ParseValuesLine(std::string_view line, std::vector<std::int64_t>& values,
                           std::vector<std::size_t>& columns);

}  // namespace morvela_cli
