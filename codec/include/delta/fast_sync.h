// Starting mid-stream and joining back in, shared by the paired cursors
// (delta/fast_paired.h) and the threaded decoder (delta::threads): a decoding
// that begins at an arbitrary bit as if a code began there, with Previous 0,
// soon runs on the true code boundaries (the code synchronises itself).
//   - CodeNotes: where such a decoding's first codes begin, with the samples
//     it had produced before each, and which of its samples come from escape
//     codes.
//   - SyncLimits: how many code starts are noted, and how often a start that
//     meets an invalid code may begin again one bit further on. Each caller
//     has its own (tuned to how far ahead it starts and what a miss costs).
//   - WalkToNote: the true decoding goes on code by code until it stands
//     where a code start was noted, or has passed them all.
//   - Rebase / PlaceRebased: from that note on, the speculative samples are
//     exact once the true Previous minus the speculative sample before the
//     note is added, up to the first escape code (escape codes carry
//     absolute values); the rest are copied as they are.
// No allocation, no exception, no platform call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "delta/fast_phases.h"

#include "delta/detail/portable.h"

namespace delta::fast {

// How a caller synchronises a decoding that starts mid-stream.
struct SyncLimits {
  std::size_t notes;             // code starts noted at most
  unsigned restarts;             // starts again after an invalid code at most this often
  std::size_t restart_samples;   // and only while fewer samples than this are produced
  std::uint64_t restart_bits;    // and only while the next start lies fewer bits than this past the first
  // True when a decoding that began at bit `first`, has started again
  // `restarts_done` times and produced `produced` samples may start again at
  // bit `next` after an invalid code.
  constexpr bool MayRestart(unsigned restarts_done, std::size_t produced, std::uint64_t first,
                            std::uint64_t next) const {
    return restarts_done < restarts && produced < restart_samples && next - first < restart_bits;
  }
};

// Where a decoding's first `Capacity` codes (or groups of codes) begin, with
// the samples it had produced before each; and the sample indexes of its
// escape codes up to the first one after the last note, so that the first
// escape at or after any note is known.
template <std::size_t Capacity>
struct CodeNotes {
  std::uint64_t pos[Capacity];
  std::size_t produced[Capacity];
  std::size_t count = 0;
  std::size_t escapes[Capacity + 1];  // an escape is noted as a code first
  std::size_t escape_count = 0;
  bool past_notes = false;  // the first escape after the last note is in escapes

  bool Full() const { return count == Capacity; }
  void Note(std::uint64_t p, std::size_t n) {
    if (count < Capacity) {
      pos[count] = p;
      produced[count] = n;
      ++count;
    }
  }
  void Escape(std::size_t index) {
    if (past_notes) return;
    escapes[escape_count++] = index;
    past_notes = count == Capacity;
  }
  void Clear() {
    count = 0;
    escape_count = 0;
    past_notes = false;
  }
  // Index of the first escape code at or after sample `from` (a note's), or
  // kNoEscape when none was noted.
  std::size_t FirstEscapeFrom(std::size_t from) const {
    for (std::size_t i = 0; i < escape_count; ++i)
      if (escapes[i] >= from) return escapes[i];
    return kNoEscape;
  }
};

// How the true decoding's walk to a note ended.
enum class Join {
  Found,    // it stands where note k was taken
  Missed,   // it has passed every note
  Stopped,  // the step gave up (the call's outcome is known, or the data ends)
};
// Brings the true decoding to a noted code start: `position()` is where it
// stands; `step(target)` decodes true codes toward the noted start `target`
// (it may stop on it or pass it) and returns false to give up. Notes are
// searched from index k on; k is left at the note found.
template <std::size_t Capacity, typename Position, typename Step>
DELTA_INLINE Join WalkToNote(const CodeNotes<Capacity>& notes, std::size_t& k, Position&& position, Step&& step) {
  for (;;) {
    const std::uint64_t at = position();
    while (k < notes.count && notes.pos[k] < at) ++k;
    if (k == notes.count) return Join::Missed;
    if (notes.pos[k] == at) return Join::Found;
    if (!step(notes.pos[k])) return Join::Stopped;
  }
}

// out[i] = in[i] + delta for i < n, wrapping around in the sample's width.
template <typename Sample>
void AddTo(Sample* out, const Sample* in, std::size_t n, std::make_unsigned_t<Sample> delta) {
  std::size_t i = 0;
#if DELTA_SSE2
  constexpr std::size_t kLanes = 16 / sizeof(Sample);
  __m128i d;
  if constexpr (sizeof(Sample) == 1) d = _mm_set1_epi8(static_cast<char>(delta));
  else if constexpr (sizeof(Sample) == 2) d = _mm_set1_epi16(static_cast<short>(delta));
  else d = _mm_set1_epi32(static_cast<int>(delta));
  for (; i + kLanes <= n; i += kLanes) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    __m128i sum;
    if constexpr (sizeof(Sample) == 1) sum = _mm_add_epi8(v, d);
    else if constexpr (sizeof(Sample) == 2) sum = _mm_add_epi16(v, d);
    else sum = _mm_add_epi32(v, d);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), sum);
  }
#endif
  for (; i < n; ++i) out[i] = WrapAdd(in[i], delta);
}

// out[i] = in[i] + delta for the first `rebased` of n samples, in[i] for the
// rest: samples decoded from Previous 0, placed once the true Previous is
// known (escape codes, from index `rebased` on, carry absolute values).
template <typename Sample>
void PlaceRebased(Sample* out, const Sample* in, std::size_t n, std::size_t rebased,
                  std::make_unsigned_t<Sample> delta) {
  AddTo(out, in, rebased, delta);
  if (n > rebased) std::memcpy(out + rebased, in + rebased, (n - rebased) * sizeof(Sample));
}

// The speculative samples from a note on, as they are to be placed: the
// first `rebased` of `total` get `delta` added.
template <typename Sample>
struct Rebase {
  const Sample* from;
  std::size_t total;
  std::size_t rebased;
  std::make_unsigned_t<Sample> delta;

  void Place(Sample* out) const { PlaceRebased(out, from, total, rebased, delta); }
  // The last sample once placed (the new Previous); needs total != 0.
  Sample Last() const { return rebased == total ? WrapAdd(from[total - 1], delta) : from[total - 1]; }
};
// The rebase of samples[from .. produced - 1], decoded from Previous 0, once
// the true Previous before sample `from` is `previous`; `first_escape` is the
// index of the first escape code at or after `from` (or kNoEscape).
template <typename Sample>
Rebase<Sample> RebaseFrom(const Sample* samples, std::size_t from, std::size_t produced, std::size_t first_escape,
                          Sample previous) {
  using U = std::make_unsigned_t<Sample>;
  const Sample before = from == 0 ? Sample{0} : samples[from - 1];
  return {samples + from, produced - from, std::min(first_escape, produced) - from,
          static_cast<U>(static_cast<U>(previous) - static_cast<U>(before))};
}

}  // namespace delta::fast

#include "delta/detail/portable_end.h"
