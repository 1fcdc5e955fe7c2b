// TDeltaDecoder: the resumable stream decoder of the delta code.
//
// One object decodes one stream. It holds exactly one DecoderState and nothing
// else; it allocates nothing, throws nothing and calls no platform function.
// A zero-initialised object is a valid decoder that is not set up.
//
// Used with unsigned 8-bit, signed 16-bit and signed 32-bit samples, each with
// the width of its type; any width from 8 to 32 decodes correctly.
#pragma once

#include <cstdint>
#include <type_traits>

#include "delta/decoder_state.h"
#include "delta/delta_code.h"
#include "delta/stream.h"

template <typename Sample>
class TDeltaDecoder {
  static_assert(std::is_integral_v<Sample> && sizeof(Sample) <= 4, "samples are integers of at most 32 bits");

 public:
  // Sets the width (8..32) and starts a new stream (Previous 0, BitPos 0).
  // Any other width returns false and leaves the decoder exactly as it was.
  constexpr bool Initialization(std::uint8_t width) {
    if (width < delta::kMinWidth || width > delta::kMaxWidth) return false;
    State = {true, width, Sample{0}, 0};
    return true;
  }

  // Decodes up to *count samples from *length bytes at data, continuing the
  // stream. Results and counters as delta::UnZipStraightforward describes.
  // A decoder that is not set up refuses: false, counters and samples untouched.
  bool UnZip(Sample* samples, std::uint16_t* count, const std::uint8_t* data, std::uint16_t* length) {
    if (!State.Initialized) return false;
    return delta::UnZip(State, samples, count, data, length);
  }

  // Clears the decoder back to "not set up". False when it was not set up.
  constexpr bool Finalization() {
    if (!State.Initialized) return false;
    State = {};
    return true;
  }

  delta::DecoderState<Sample> State{};
};
