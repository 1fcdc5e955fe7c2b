// delta::UnZip: the decoding entry used by TDeltaDecoder.
#pragma once

#include <cstdint>

#include "delta/decoder_state.h"
#include "delta/straightforward.h"

namespace delta {

template <typename Sample>
bool UnZip(DecoderState<Sample>& state, Sample* samples, std::uint16_t* count, const std::uint8_t* data,
           std::uint16_t* length) {
  return UnZipStraightforward(state, samples, count, data, length);
}

}  // namespace delta
