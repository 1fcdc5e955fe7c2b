// The whole state of one stream decoder.
#pragma once

#include <cstdint>

namespace delta {

// All fields zero means "not set up": a zero-initialised object (for example
// one in static storage) is a valid decoder that needs no construction code.
template <typename Sample>
struct DecoderState {
  bool Initialized;     // true from a successful Initialization until Finalization
  std::uint8_t Width;   // sample width W in bits, 8..32; 0 while not set up
  Sample Previous;      // last sample produced; the next difference applies to it
  std::uint8_t BitPos;  // 0..8: next bit to read in the first byte of the next call's data;
                        // 8 means that byte is used up and reading starts at the next one
};

}  // namespace delta
