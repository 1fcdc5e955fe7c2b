// The layout of one fuzz_decoder input, shared by the fuzz target and by the
// program that writes its seed corpus.
//
//   byte 0      sample type: value % 3 -> 0 unsigned 8-bit, 1 signed 16-bit, 2 signed 32-bit
//   byte 1      width: below 128 the width of the sample type, otherwise 8 + (value - 128) % 25
//   byte 2      BitPos before the first call: value % 9
//   bytes 3-6   Previous before the first call, little-endian, cut to the sample type
//   byte 7      bits 0-2: number of calls - 1; bit 7: also check that a decoder
//               that is not set up refuses the first call
//   then, per call, 4 bytes:
//               wanted count, little-endian 16 bits: below 0xF000 it is taken
//               modulo (4 * bytes of the call + 2), so that most calls can
//               complete; from 0xF000 on it is used as it is
//               new bytes, little-endian 16 bits, modulo (stream bytes left + 1):
//               how many further stream bytes this call is given
//   the rest    the stream bytes (at most 65535 are used)
//
// Missing header bytes read as 0, so every input is valid.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace delta::fuzzing {

struct CallPlan {
  std::uint16_t wanted_raw;
  std::uint16_t new_bytes_raw;
};

struct DecoderCase {
  std::uint8_t sample_type = 0;
  std::uint8_t width_selector = 0;
  std::uint8_t bit_pos = 0;
  std::uint32_t previous = 0;
  bool check_not_set_up = false;
  std::vector<CallPlan> calls;
  std::vector<std::uint8_t> stream;

  static constexpr std::size_t kMaxCalls = 8;
  static constexpr std::uint16_t kRawWanted = 0xF000;

  int SampleBits() const { return 8 << (sample_type % 3); }
  int Width() const { return width_selector < 128 ? SampleBits() : 8 + (width_selector - 128) % 25; }

  static DecoderCase Parse(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : std::uint8_t{0}; };
    auto next16 = [&] {
      const unsigned lo = next();
      return static_cast<std::uint16_t>(lo | (unsigned{next()} << 8));
    };
    DecoderCase c;
    c.sample_type = next();
    c.width_selector = next();
    c.bit_pos = next() % 9;
    for (int i = 0; i < 4; ++i) c.previous |= std::uint32_t{next()} << (8 * i);
    const std::uint8_t calls = next();
    c.check_not_set_up = (calls & 0x80) != 0;
    c.calls.resize((calls & 7u) + 1);
    for (CallPlan& call : c.calls) {
      call.wanted_raw = next16();
      call.new_bytes_raw = next16();
    }
    if (at < size) c.stream.assign(data + at, data + std::min(size, at + 65535));
    return c;
  }

  std::vector<std::uint8_t> Serialize() const {
    std::vector<std::uint8_t> out{sample_type, width_selector, bit_pos};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(previous >> (8 * i)));
    out.push_back(static_cast<std::uint8_t>(((calls.size() - 1) & 7u) | (check_not_set_up ? 0x80u : 0u)));
    for (const CallPlan& call : calls) {
      for (std::uint16_t v : {call.wanted_raw, call.new_bytes_raw}) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
      }
    }
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
  }
};

}  // namespace delta::fuzzing
