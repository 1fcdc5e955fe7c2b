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

// "'g' is not a hexadecimal digit", "byte 0x01 is not a hexadecimal digit",
// or the words of the fault (a blank inside a pair, an odd digit).
std::string HexErrorMessage(const delta::frame::HexLine::Report& report);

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
