// The stream decoder's entries over the fast decoder:
//   delta::Decode           size_t counters, for streams and sample counts of any length;
//   delta::UnZip            the same with 16-bit counters (TDeltaDecoder's entry);
//   delta::DecodeResumable  the same decoding, reporting where the stream stands
//                           in every outcome (exhausted included), for callers
//                           that keep the bytes of a code cut by the data's end.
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

// How a call of DecodeResumable ended.
enum class Outcome : std::uint8_t {
  Completed,  // all wanted samples written (at once when 0 were wanted)
  Exhausted,  // the data ended first, after a complete code or inside one
  Invalid,    // W + 5 bits without a recognised code
};

// Where a call of DecodeResumable left the stream. `resume` is the index in
// the call's data of the byte in which the last written sample's code ended,
// 0 when none was written; the state's BitPos (copied to bit_pos) refers to
// that byte in every outcome. So the next code (the unfinished one after
// Exhausted, the invalid one after Invalid) begins at bit NextBit() counted
// from bit 0 of data[0], and the bytes from `resume` on are all a caller
// needs to keep to go on with the stream.
struct DecodeResult {
  Outcome outcome;
  std::size_t samples;  // written to samples[0 .. samples - 1]
  std::size_t resume;
  std::uint8_t bit_pos;

  std::uint64_t NextBit() const { return std::uint64_t{resume} * 8 + bit_pos; }
};

// Decodes up to `wanted` samples from the `size` bytes at `data` as Decode
// does (same samples and state), continuing the stream in `state`.
template <typename Sample>
DecodeResult DecodeResumable(DecoderState<Sample>& state, Sample* samples, std::size_t wanted,
                             const std::uint8_t* data, std::size_t size) {
  if (wanted == 0) return {Outcome::Completed, 0, 0, state.BitPos};  // nothing read
  const fast::Result<Sample> r = fast::DecodeBits(state.Width, state.Previous, state.BitPos, samples, wanted, data, size);
  std::size_t resume = 0;
  if (r.produced != 0) {
    state.Previous = r.previous;
    state.BitPos = static_cast<std::uint8_t>((r.end_bit - 1) % 8 + 1);
    resume = static_cast<std::size_t>((r.end_bit - 1) / 8);
  }
  const Outcome outcome = r.stop == fast::Stop::Completed   ? Outcome::Completed
                          : r.stop == fast::Stop::Exhausted ? Outcome::Exhausted
                                                            : Outcome::Invalid;
  return {outcome, r.produced, resume, state.BitPos};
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
