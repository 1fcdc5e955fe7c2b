// Reads an input as chunks of whole lines: each chunk ends with a line break,
// except the last one of the input when its last line has none. A chunk holds
// about `target` bytes, more only when one line is longer, so memory stays
// bounded by the chunk size and the longest line whatever the input's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tool_io.h"

namespace morvela_cli {

class ChunkReader {
 public:
  ChunkReader(Input& input, std::size_t target) : input_(input), target_(target) {}

  // Fills `chunk` (replacing its content) with the next lines; false at the
  // end of the input (or on a read error: see error()) with `chunk` empty.
  bool Next(std::string& chunk);
  const std::string& error() const { return error_; }
  std::uint64_t bytes_read() const { return bytes_read_; }

 private:
  Input& input_;
  std::size_t target_;
  std::string carry_;  // the start of a line whose end is not read yet
  bool end_ = false;
  std::string error_;
  std::uint64_t bytes_read_ = 0;
};

}  // namespace morvela_cli
