// The progress line on standard error: bytes read, frames (or samples) done,
// rate and time left. Shown only when standard error is a terminal and the
// work has lasted more than a second; redrawn a few times a second and wiped
// at the end, so that it never mixes with messages or output.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace morvela_cli {

class Progress {
 public:
  // `total` = bytes of all inputs when known (0: unknown, no time left
  // shown); `unit` names what is counted ("frames", "samples").
  Progress(bool enabled, std::uint64_t total, const char* unit);
  ~Progress() { Clear(); }

  void Update(std::uint64_t bytes, std::uint64_t items);
  // Wipes the line (before a message on standard error, and at the end).
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  std::uint64_t total_;
  const char* unit_;
  Clock::time_point start_;
  Clock::time_point last_;
};

// "12.3 MB"-style sizes and "1:05"-style durations, for the line above.
std::string FormatBytes(double bytes);
std::string FormatDuration(double seconds);

}  // namespace morvela_cli
