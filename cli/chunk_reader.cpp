#include "chunk_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "text_lines.h"

namespace morvela_cli {

ChunkReader::Chunk ChunkReader::Next(std::string& chunk) {
  chunk.assign(carry_);
  carry_.clear();
  // A carried line start holds no line break; the bytes after a long line
  // are handed over as soon as they hold whole lines.
  std::size_t unsearched = carry_searched_ ? chunk.size() : 0;
  bool ready = !carry_searched_;
  for (;;) {
    if (ready || end_) {
      std::size_t last = std::string::npos;
      for (std::size_t i = chunk.size(); i > unsearched; --i) {
        if (chunk[i - 1] == '\n') {
          last = i - 1;
          break;
        }
      }
      unsearched = chunk.size();
      if (last != std::string::npos) {
        carry_.assign(chunk, last + 1);
        carry_searched_ = true;
        chunk.resize(last + 1);
        return Chunk::Lines;
      }
      if (end_) {
        if (!error_.empty() || Interrupted()) chunk.clear();
        if (chunk.empty()) return Chunk::End;
        carry_searched_ = true;
        return long_line_ != 0 && chunk.size() >= long_line_ ? Chunk::LineStart : Chunk::Lines;
      }
    }
    if (long_line_ != 0 && chunk.size() >= long_line_) {
      carry_searched_ = true;
      return Chunk::LineStart;
    }
    const std::size_t start = chunk.size();
    const std::size_t room = start < target_ ? target_ - start : target_;
    chunk.resize(start + room);
    const std::size_t got = input_.Read(chunk.data() + start, room, error_);
    chunk.resize(start + got);
    bytes_read_ += got;
    if (!start_checked_) {
      // A UTF-8 byte-order mark at the very start of the input is no text:
      // it is dropped, and columns count from after it.
      const std::size_t n = std::min(chunk.size(), kByteOrderMark.size());
      if (std::string_view(chunk).substr(0, n) != kByteOrderMark.substr(0, n) || got == 0) {
        start_checked_ = true;
      } else if (n == kByteOrderMark.size()) {
        chunk.erase(0, n);
        start_checked_ = true;
      } else {
        continue;  // the first bytes of a mark: read on before deciding
      }
    }
    if (got == 0) {
      end_ = true;
      continue;
    }
    // Hand over the whole lines once the chunk is full, or at once when the
    // input delivered less than asked (a pipe or a terminal: interactive
    // use keeps up).
    ready = chunk.size() >= target_ || got < room;
  }
}

bool ChunkReader::Piece(std::string& piece) {
  piece.resize(target_);
  const std::size_t got = end_ ? 0 : input_.Read(piece.data(), target_, error_);
  bytes_read_ += got;
  piece.resize(got);
  if (got == 0) {
    end_ = true;
    return false;
  }
  const void* brk = std::memchr(piece.data(), '\n', got);
  if (brk == nullptr) return true;
  const auto at = static_cast<std::size_t>(static_cast<const char*>(brk) - piece.data());
  carry_.assign(piece, at + 1);
  carry_searched_ = false;
  piece.resize(at);
  return false;
}

}  // namespace morvela_cli
