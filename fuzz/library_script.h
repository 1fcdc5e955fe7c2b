// The layout of one fuzz_library input, shared by the fuzz target and by the
// program that writes its seed corpus. An input is a script of calls into the
// library's three exports, read front to back; missing bytes read as 0, so
// every input is valid.
//
//   op byte o, o % 4:
//     0  bFMorvelaInitialization: one byte b; below 0xC0 the width 8, 16 or 32
//        (b % 3), otherwise the next byte is passed as it is (any value)
//     2  bFMorvelaFinalization
//     1, 3  bFMorvelaUnZip, with the flags of o:
//        bit 2  kContinue: the data starts with the bytes left by the last
//               call when it completed (data advanced as a host resumes)
//        bit 3  kRealBuffers: with no width selected, pass real buffers (they
//               must come back untouched) instead of pointers into a guard
//               page (which must not even be read)
//        bit 4  kZeroFill: fill with zero bytes rather than 0xFF when the
//               script has no bytes left to give
//      then wanted count and new bytes, each little-endian 16 bits: below
//      0xF000 taken modulo 1024 and 512; from 0xF000 on they spread over the
//      whole 16-bit range, 65535 - 16 * (value - 0xF000), 0xF000 giving 65535;
//      then the new bytes themselves, taken from the script; when the script
//      runs out, the bytes taken so far are repeated to fill the length.
#pragma once

#include <cstdint>
#include <vector>

namespace delta::fuzzing {

struct LibraryScript {
  enum Op : std::uint8_t { kInitialization = 0, kUnZip = 1, kFinalization = 2 };
  enum Flag : std::uint8_t { kContinue = 1 << 2, kRealBuffers = 1 << 3, kZeroFill = 1 << 4 };
  static constexpr std::uint16_t kLarge = 0xF000;  // as a raw value: 65535
  static constexpr unsigned kSmallWanted = 1024;
  static constexpr unsigned kSmallBytes = 512;

  static unsigned Large(std::uint16_t raw) { return 65535u - 16u * (raw - kLarge); }
  static unsigned Wanted(std::uint16_t raw) { return raw < kLarge ? raw % kSmallWanted : Large(raw); }
  static unsigned NewBytes(std::uint16_t raw) { return raw < kLarge ? raw % kSmallBytes : Large(raw); }

  // Writing a script, for seeds.
  std::vector<std::uint8_t> bytes;

  LibraryScript& Initialization(int width) {
    if (width == 8 || width == 16 || width == 32) {
      bytes.insert(bytes.end(), {kInitialization, static_cast<std::uint8_t>(width == 8 ? 0 : width == 16 ? 1 : 2)});
    } else {
      bytes.insert(bytes.end(), {kInitialization, 0xFF, static_cast<std::uint8_t>(width)});
    }
    return *this;
  }
  LibraryScript& Finalization() {
    bytes.push_back(kFinalization);
    return *this;
  }
  // `length` more bytes than `data` holds are filled as the layout says.
  LibraryScript& UnZip(std::uint16_t wanted_raw, const std::vector<std::uint8_t>& data, std::uint8_t flags = 0,
                       std::uint16_t length_raw = 0) {
    if (length_raw == 0) length_raw = static_cast<std::uint16_t>(data.size());
    bytes.push_back(static_cast<std::uint8_t>(kUnZip | flags));
    for (std::uint16_t v : {wanted_raw, length_raw}) {
      bytes.push_back(static_cast<std::uint8_t>(v));
      bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
};

}  // namespace delta::fuzzing
