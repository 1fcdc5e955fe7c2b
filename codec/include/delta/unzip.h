// delta::UnZip: the decoding entry used by TDeltaDecoder.
#pragma once

#include <cstdint>

#include "delta/decoder_state.h"
#include "delta/fast.h"

namespace delta {

// Decodes with the table-driven decoder, which handles every width from 8 to
// 32 and gives exactly the results of UnZipStraightforward.
template <typename Sample>
bool UnZip(DecoderState<Sample>& state, Sample* samples, std::uint16_t* count, const std::uint8_t* data,
           std::uint16_t* length) {
  return UnZipFast(state, samples, count, data, length);
}

}  // namespace delta
