// The stream decoder's entries over the fast decoder:
//   delta::Decode  size_t counters, for streams and sample counts of any length;
//   delta::UnZip   the same with 16-bit counters (TDeltaDecoder's entry).
//
// Results and counters are those of UnZipStraightforward: completed (true,
// *count unchanged, *length = bytes from the resume byte on), exhausted (true,
// *count = samples written, *length = 0), invalid code (false, *count =
// samples written, *length = index of the byte in which the last complete
// sample ended). A stream split into calls that each complete gives the same
// samples as one call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "delta/decoder_state.h"
#include "delta/fast.h"

namespace delta {

// Decodes up to *count samples from the *length bytes at `data`, continuing
// the stream in `state` (which must be set up). Never reads past
// data[*length - 1] nor writes past the returned count.
template <typename Sample>
bool Decode(DecoderState<Sample>& state, Sample* samples, std::size_t* count, const std::uint8_t* data,
            std::size_t* length) {
  if (*count == 0) return true;  // completed at once: nothing read, length kept
  const std::size_t size = *length;
  const fast::Result<Sample> r = fast::DecodeBits(state.Width, state.Previous, state.BitPos, samples, *count, data, size);
  return fast::Report(state, r, count, length, size);
}

template <typename Sample>
bool UnZip(DecoderState<Sample>& state, Sample* samples, std::uint16_t* count, const std::uint8_t* data,
           std::uint16_t* length) {
  if (*count == 0) return true;
  const std::size_t size = *length;
  const fast::Result<Sample> r = fast::DecodeBits(state.Width, state.Previous, state.BitPos, samples, *count, data, size);
  return fast::Report(state, r, count, length, size);
}

}  // namespace delta
