// What the tool says about lines of text: messages for a hexadecimal line or
// a series line that does not parse (the frame contract's words, with the
// offending character or token shown), and the column of a value in a
// series line. Which lines are frames is decided by delta::frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "delta/frame/text.h"

namespace morvela_cli {

// A character named in a message, from the bytes that start at it: "'g'"
// for printable ASCII, "'é' (U+00E9)" for a visible character beyond
// ASCII (the code point tells look-alikes apart), "U+00A0 (no-break space)"
// or "U+2007" for an invisible one, "byte 0x01" for a control byte or a byte
// that starts no UTF-8 character. A message never carries a control
// character to a terminal, nor an invisible one the reader cannot see.
std::string NameCharacter(std::string_view text);

// Text for a message: printable ASCII and visible UTF-8 characters as they
// are, an invisible character as <U+00A0>, a control byte or a byte of no
// character as <0x1B>. Quoted() adds the quotes around it.
std::string Visible(std::string_view text);
std::string Quoted(std::string_view text);

// The UTF-8 byte-order mark, skipped at the start of text input.
inline constexpr std::string_view kByteOrderMark{"\xEF\xBB\xBF"};

// "'g' is not a hexadecimal digit", "U+00A0 (no-break space) is not a
// hexadecimal digit", "byte 0x01 is not a hexadecimal digit", or the words
// of the fault (a blank inside a pair, an odd digit). `at` holds the line's
// text from the failing character on, when at hand: a character of several
// bytes is named whole (without it, by its first byte).
std::string HexErrorMessage(const delta::frame::HexLine::Report& report, std::string_view at = {});

// "'2x' is not an integer", "'99999999999999999999' is beyond the 64-bit
// integers", or the words of a misplaced separator. `line` is the parsed text.
std::string SeriesErrorMessage(std::string_view line, const delta::frame::SeriesReport& report);

// The column (from 1) where value `index` of a series line that parsed
// starts.
std::uint64_t ValueColumn(std::string_view line, std::size_t index);

// True for a line that is no frame: empty, blank, or a comment (its first
// non-blank character is '#'), as delta::frame decides it.
inline bool IsSkipLine(std::string_view line) {
  for (char c : line) {
    if (delta::frame::IsBlank(c)) continue;
    return c == '#';
  }
  return true;
}

}  // namespace morvela_cli
