// Helpers shared by the conversion fuzz target's files. The workbench's and
// the test client's form units each declare their own input capacity under
// one name, so each is checked in a file of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "guarded_buffer.h"

namespace delta::fuzzing {

inline constexpr std::uint8_t kUntouched = 0x5A;

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_conversions: %s\n", what);
  std::abort();
}

// The areas handed to the conversions, all against the same guard page.
inline delta::testing::GuardedBuffer& Areas() {
  static delta::testing::GuardedBuffer buffer(4096);
  return buffer;
}

inline int HexValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

// In testclient_checks.cpp.
void CheckTestClientInput(const std::string& text);
void CheckTestClientOutput(const std::uint8_t* data, std::size_t size, std::size_t capacity);

}  // namespace delta::fuzzing
