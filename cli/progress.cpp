/*
 * Draws a status line on standard error and redraws it in place, with the time left worked out
 * from the average rate since construction. Update limits its own drawing by the clock, and Clear
 * writes only if a line is showing.
 */
#include "progress.h"

#include <cstdio>

namespace morvela_cli {

Progress::Progress(bool enabled, std::uint64_t total, const char* unit)
    : enabled_(enabled), total_(total), unit_(unit), start_(Clock::now()), last_(start_) {}

// Steps of 1000, stopping at TB: 12345678 gives "12.3 MB".
std::string FormatBytes(double bytes) {
  static const char* const kUnits[] = {"B", "kB", "MB", "GB", "TB"};
  int unit = 0;
  while (bytes >= 1000.0 && unit < 4) {
    bytes /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string FormatDuration(double seconds) {
  if (seconds < 0) seconds = 0;
  // Rounding before the split carries into minutes: 59.6 gives "1:00", not "0:60".
  const auto whole = static_cast<unsigned long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
  return text;
}

void Progress::Update(std::uint64_t bytes, std::uint64_t items) {
  if (!enabled_) return;
  const auto now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // The one-second minimum also keeps the division by elapsed away from zero.
  if (elapsed < 1.0 || now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  const double rate = static_cast<double>(bytes) / elapsed;
  std::string line = "\r" + FormatBytes(static_cast<double>(bytes));
  if (total_ != 0) line += " of " + FormatBytes(static_cast<double>(total_));
  line += ", " + std::to_string(items) + " " + unit_ + ", " + FormatBytes(rate) + "/s";
  // Past the total, the unsigned subtraction would wrap to a huge time.
  if (total_ != 0 && rate > 0 && bytes <= total_)
    line += ", " + FormatDuration(static_cast<double>(total_ - bytes) / rate) + " left";
  // Erases what a longer previous line left behind.
  line += "\x1b[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Clear() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace morvela_cli
