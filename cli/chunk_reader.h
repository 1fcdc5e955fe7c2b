// Reads a text input as chunks of whole lines (a UTF-8 byte-order mark at
// its start is dropped): each chunk ends with a line break, except the last
// one of the input when its last line has none. A chunk holds about `target`
// bytes, more only when one line is longer, so memory stays bounded by the
// chunk size and the longest line whatever the input's size.
//
// With a `long_line` limit, a line that grows past it is not gathered whole:
// Next returns its start, and Piece hands over the rest of it in pieces of
// about `target` bytes, so that a line of any length passes in flat memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tool_io.h"

namespace morvela_cli {

class ChunkReader {
 public:
  // long_line 0: no limit (every line comes whole).
  ChunkReader(Input& input, std::size_t target, std::size_t long_line = 0)
      : input_(input), target_(target), long_line_(long_line) {}

  enum class Chunk : std::uint8_t {
    Lines,      // whole lines
    LineStart,  // the start of a line longer than the limit (no line break in it): call Piece for the rest
    End,        // the end of the input (or a read error: see error()); the chunk is empty
  };

  // Fills `chunk` (replacing its content) with the next lines.
  Chunk Next(std::string& chunk);

  // After LineStart: replaces `piece` with the next bytes of that line
  // (without its line break). Returns true while the line goes on, false
  // once `piece` holds its last bytes (or on a read error or an interrupt).
  bool Piece(std::string& piece);

  const std::string& error() const { return error_; }
  std::uint64_t bytes_read() const { return bytes_read_; }

 private:
  Input& input_;
  std::size_t target_;
  std::size_t long_line_;
  std::string carry_;  // the start of a line whose end is not read yet, or the bytes after a long line
  bool carry_searched_ = true;  // false: carry_ holds bytes after a long line, not searched yet
  bool end_ = false;
  bool start_checked_ = false;  // the input's first bytes were checked for a byte-order mark
  std::string error_;
  std::uint64_t bytes_read_ = 0;
};

}  // namespace morvela_cli
