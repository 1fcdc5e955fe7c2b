#include "chunk_reader.h"

namespace morvela_cli {

bool ChunkReader::Next(std::string& chunk) {
  chunk.assign(carry_);
  carry_.clear();
  std::size_t unsearched = chunk.size();  // the carried start of a line holds no line break
  for (;;) {
    if (end_) return !chunk.empty();
    const std::size_t start = chunk.size();
    const std::size_t room = start < target_ ? target_ - start : target_;
    chunk.resize(start + room);
    const std::size_t got = input_.Read(chunk.data() + start, room, error_);
    chunk.resize(start + got);
    bytes_read_ += got;
    if (got == 0) {
      end_ = true;
      if (!error_.empty() || Interrupted()) {
        chunk.clear();
        return false;
      }
      continue;
    }
    // Hand over the whole lines once the chunk is full, or at once when the
    // input delivered less than asked (a pipe or a terminal: interactive
    // use keeps up).
    if (chunk.size() >= target_ || got < room) {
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
        chunk.resize(last + 1);
        return true;
      }
    }
  }
}

}  // namespace morvela_cli
