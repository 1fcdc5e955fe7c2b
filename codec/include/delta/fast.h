// The fast stream decoder: same results as UnZipStraightforward in every
// outcome (result, counters, samples, Previous, BitPos), several codes per
// table lookup, positions and counts in 64-bit bits and size_t samples so
// that one call decodes a buffer of any length.
//
// One call, top to bottom (fast::DecodeBits):
//   1. Pairs: while the data and the wanted count hold two segments ahead,
//      two cursors decode them side by side and the second one's samples are
//      stitched on (delta/fast_paired.h).
//   2. Then one cursor: bulk (short codes, several per lookup) and long codes
//      by turns, until the data or the wanted count comes near its end.
//   3. Tail: the last bytes or samples, from a zero-padded copy, where a code
//      counts only when every bit that decides it is real data.
// The phases are in delta/fast_phases.h. No allocation, no exception, no
// platform call; reads never pass the data, writes never pass the count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "delta/decoder_state.h"
#include "delta/fast_paired.h"
#include "delta/fast_phases.h"

#include "delta/detail/portable.h"

namespace delta::fast {

// What one run of the decoder did.
template <typename Sample>
struct Result {
  Stop stop;                 // Completed, Exhausted or Invalid
  std::size_t produced;      // samples written
  std::uint64_t end_bit;     // stream bit after the last sample's code (the start when none)
  Sample previous;           // the last sample (the one given when none)
  std::size_t first_escape;  // index of the first escape code at or after escape_from, or kNoEscape
};

// Decodes up to `wanted` (> 0) samples of `width` bits from the `size` bytes
// at `data`, the first code at stream bit `start_bit`, after the sample
// `previous`. Writes samples[0 .. produced - 1] and nothing else; reads no
// byte outside data[0 .. size - 1]. Escape codes are noted from sample index
// `escape_from` on; `pairing` says how the two cursors share long calls.
template <typename Sample>
DELTA_NOINLINE Result<Sample> DecodeBits(int width, Sample previous, std::uint64_t start_bit, Sample* samples,
                                         std::size_t wanted, const std::uint8_t* data, std::size_t size,
                                         std::size_t escape_from = 0, const Pairing& pairing = {}) {
  const Input in{data, size};
  Staging<Sample> out(samples, wanted);
  Cursor<Sample> cur{start_bit, previous, escape_from, kNoEscape};
  // Short calls (frames) do not pay for the paired path's call.
  Stop why = Stop::ShortCode;  // one cursor from the start: bulk first
  if (SegmentBytes(start_bit, wanted, in, pairing) != 0) why = Paired(cur, out, in, width, pairing);
  Phase next = NextPhase(why);
  while (next == Phase::Bulk || next == Phase::LongCodes) {
    why = next == Phase::Bulk ? Bulk(cur, out, in) : LongCodes(cur, out, in, width);
    next = NextPhase(why);
  }
  if (next == Phase::Tail) why = Tail(cur, out, in, width);
  out.Flush();
  return {why, out.Produced(), cur.pos, cur.prev, cur.first_escape};
}

// Reports a run as the decoder's outcome: state, counters and result.
template <typename Sample, typename Counter>
bool Report(DecoderState<Sample>& state, const Result<Sample>& r, Counter* count, Counter* length, std::size_t size) {
  std::uint64_t resume = 0;  // byte in which the last sample's code ended
  if (r.produced != 0) {
    state.Previous = r.previous;
    state.BitPos = static_cast<std::uint8_t>((r.end_bit - 1) % 8 + 1);
    resume = (r.end_bit - 1) / 8;
  }
  switch (r.stop) {
    case Stop::Completed:
      *length = static_cast<Counter>(size - resume);
      return true;
    case Stop::Exhausted:
      *count = static_cast<Counter>(r.produced);
      *length = 0;
      return true;
    default:  // invalid code
      *count = static_cast<Counter>(r.produced);
      *length = static_cast<Counter>(resume);
      return false;
  }
}

}  // namespace delta::fast

#include "delta/detail/portable_end.h"
