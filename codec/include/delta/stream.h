// delta::Decode: the stream decoder with size_t counters, for streams and
// sample counts of any length (UnZip's counters are 16-bit).
//
// Results and counters follow UnZip exactly, only wider: completed (true,
// *count unchanged, *length = bytes from the resume byte on), exhausted (true,
// *count = samples written, *length = 0), invalid code (false, *count =
// samples written, *length = index of the byte in which the last complete
// sample ended). A stream split into calls that each complete gives the same
// samples as one call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "delta/decoder_state.h"
#include "delta/delta_code.h"
#include "delta/unzip.h"

namespace delta {

// Decodes up to *count samples from the *length bytes at `data`, continuing
// the stream in `state` (which must be set up). Never reads past
// data[*length - 1] nor writes past samples[*count - 1].
template <typename Sample>
bool Decode(DecoderState<Sample>& state, Sample* samples, std::size_t* count, const std::uint8_t* data,
            std::size_t* length) {
  constexpr std::size_t kMaxCall = 65535;
  const std::size_t wanted = *count;
  const std::size_t size = *length;
  if (wanted == 0) return true;
  // The samples that surely complete from a full call's bytes whatever they
  // hold: every recognised code is at most W + 5 bits and the first byte may
  // have no bit left (BitPos 8). Such calls never end exhausted, so the stream can
  // always be continued from where they stop.
  const std::size_t safe = (kMaxCall * 8 - 8) / static_cast<std::size_t>(LongestCode(state.Width));
  std::size_t done = 0;
  std::size_t at = 0;  // the next call's first byte
  for (;;) {
    const std::size_t left = size - at;
    const bool last_bytes = left <= kMaxCall;
    std::size_t ask = wanted - done;
    if (ask > kMaxCall) ask = kMaxCall;
    if (!last_bytes && ask > safe) ask = safe;
    std::uint16_t n = static_cast<std::uint16_t>(ask);
    std::uint16_t len = static_cast<std::uint16_t>(last_bytes ? left : kMaxCall);
    const std::uint16_t len_in = len;
    const bool ok = UnZip(state, samples + done, &n, data + at, &len);
    done += n;
    if (!ok) {  // invalid code: the resume byte, counted from the start of data
      *count = done;
      *length = at + len;
      return false;
    }
    if (n < ask) {  // exhausted
      *count = done;
      *length = 0;
      return true;
    }
    at += static_cast<std::size_t>(len_in - len);
    if (done == wanted) {  // completed
      *length = size - at;
      return true;
    }
  }
}

}  // namespace delta
