// delta::DecodeThreaded: delta::Decode over several threads, with exactly
// delta::Decode's results (result, count, length, samples, Previous, BitPos).
//
// How it works:
//   - The bytes the call can need are cut into parts, one per thread. The
//     first part is decoded straight into the caller's array from the true
//     state. Every other part starts at its first byte as if a code began
//     there, with Previous 0: the code synchronises itself, so such a start
//     soon falls on the true code boundaries. The part first walks its first
//     codes and records where each begins (and which are escape codes); a
//     start that meets an invalid code before it has recorded them begins
//     again one bit further on. Then it decodes its bytes into a scratch area.
//   - Stitching, part by part in stream order: from where the true decoding
//     stopped (the end of the part before), codes are decoded one at a time
//     until the position is one that the next part recorded. From there the
//     part's samples are exact once rebased: Previous minus the part's own
//     sample before that point is added to each sample up to its first escape
//     code at or after it (escape codes carry absolute values). A part whose
//     records are passed without a match, or that ends too early, is decoded
//     again from the true position.
// The one-thread path (threads <= 1, or a short buffer) is delta::Decode and
// allocates nothing; the threaded path allocates its scratch area (kept by
// the calling thread for its next call, up to 32 MiB) and its threads, and
// falls back to delta::Decode when an allocation or a thread start fails.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include "delta/decoder_state.h"
#include "delta/fast.h"
#include "delta/stream.h"

namespace delta {

namespace threaded_detail {

// Code starts a part records before it decodes: synchronisation is found
// within a few hundred bits almost always.
constexpr std::size_t kSyncCodes = 256;
// A part gives up looking for a start without an invalid code this far
// (in bits) past its first byte; it is then decoded again from the true position.
constexpr std::uint64_t kSyncGiveUpBits = 4096;
// Copies shorter than this (in samples) are not worth a second thread.
constexpr std::size_t kMinSharedCopy = 65536;
// Parts smaller than this are not worth a thread.
constexpr std::size_t kMinPartBytes = 16384;

template <typename Sample>
struct Part {
  std::size_t first_byte = 0;   // the part's bytes: [first_byte, end_byte)
  std::size_t end_byte = 0;
  bool walked = false;          // a start with recorded codes was found
  std::vector<std::uint64_t> starts;  // starts[i]: stream bit where the part's code i begins
  std::vector<bool> escape;           // escape[i]: code i is an escape code
  Sample* samples = nullptr;          // decoded from the recorded start, Previous 0 (room for room())
  std::size_t Room() const { return (end_byte - first_byte) * 4 + 2; }  // every code the bytes can hold, and one more
  fast::Result<Sample> result{};
};

// Scratch memory of the calling thread, kept between calls up to
// kKeptScratchBytes so that repeated calls do not pay for fresh pages.
constexpr std::size_t kKeptScratchBytes = std::size_t{32} << 20;
class Scratch {
 public:
  static Scratch& OfThisThread() {
    thread_local Scratch scratch;
    return scratch;
  }
  // At least `bytes` bytes, aligned for any sample type; may throw std::bad_alloc.
  void* Get(std::size_t bytes) {
    if (bytes > capacity_) {
      block_.reset();
      capacity_ = 0;
      block_.reset(new std::uint64_t[(bytes + 7) / 8]);
      capacity_ = (bytes + 7) / 8 * 8;
    }
    return block_.get();
  }
  // Gives large blocks back once a call is done.
  void Trim() {
    if (capacity_ > kKeptScratchBytes) {
      block_.reset();
      capacity_ = 0;
    }
  }

 private:
  std::unique_ptr<std::uint64_t[]> block_;
  std::size_t capacity_ = 0;
};

// A part's samples on their way to the caller's array: the first `rebased`
// get `delta` added, the rest (from an escape code on) are copied as they are.
template <typename Sample>
struct Placement {
  Sample* out;
  const Sample* in;
  std::size_t rebased;
  std::size_t total;
  std::make_unsigned_t<Sample> delta;
};

// Writes elements [from, to) of the placements, counted across all of them.
template <typename Sample>
void PlaceRange(const std::vector<Placement<Sample>>& placements, std::size_t from, std::size_t to) {
  std::size_t base = 0;  // index of the current placement's first element
  for (const Placement<Sample>& p : placements) {
    const std::size_t lo = std::max(from, base) - base;
    const std::size_t hi = std::min(to, base + p.total);
    base += p.total;
    if (hi <= base - p.total + lo) continue;
    const std::size_t end = hi - (base - p.total);
    const std::size_t add_end = std::min(end, p.rebased);
    if (lo < add_end) fast::AddTo(p.out + lo, p.in + lo, add_end - lo, p.delta);
    const std::size_t copy_from = std::max(lo, p.rebased);
    if (copy_from < end) std::copy(p.in + copy_from, p.in + end, p.out + copy_from);
  }
}

// Writes all placements, on two threads when there is enough to copy.
template <typename Sample>
void PlaceAll(const std::vector<Placement<Sample>>& placements) {
  std::size_t total = 0;
  for (const Placement<Sample>& p : placements) total += p.total;
  if (total >= kMinSharedCopy) {
    try {
      std::thread helper([&placements, total] { PlaceRange(placements, total / 2, total); });
      PlaceRange(placements, 0, total / 2);
      helper.join();
      return;
    } catch (...) {
      // No second thread: the calling thread copies everything below.
    }
  }
  PlaceRange(placements, 0, total);
}

// Records the starts of a part's first codes (and where the last recorded one
// ends), restarting one bit further on after an invalid code.
template <typename Sample>
void Walk(Part<Sample>& part, const std::uint8_t* data, int width) {
  const fast::Input in{data, part.end_byte};
  std::uint64_t start = std::uint64_t{part.first_byte} * 8;
  const std::uint64_t give_up = start + kSyncGiveUpBits;
  part.starts.reserve(kSyncCodes + 1);
  part.escape.reserve(kSyncCodes);
  while (start < give_up) {
    part.starts.assign(1, start);
    part.escape.clear();
    std::uint64_t pos = start;
    bool invalid = false;
    while (part.escape.size() < kSyncCodes && in.CanLoadAt(pos)) {
      const std::uint64_t e = fast::kLookup[in.Window(pos) & fast::kLookupMask];
      unsigned length;
      bool is_escape = false;
      if (fast::EntryCount(e) != 0) {
        length = fast::EntryFirstLength(e);
      } else {
        const fast::LongCode c = fast::ClassifyLong(e, width);
        if (!c.valid) {
          invalid = true;
          break;
        }
        length = c.decided;
        is_escape = fast::EntryLongId(e) == fast::kEscapeId;
      }
      part.escape.push_back(is_escape);
      pos += length;
      part.starts.push_back(pos);
    }
    if (!invalid) {
      part.walked = true;
      return;
    }
    start = part.starts.back() + 1;  // one bit past the invalid code's start
  }
}

// The speculative decoding of one part (not the first).
// A part that cannot get its memory is left unwalked: it is decoded again
// from the true position when stitched.
template <typename Sample>
void DecodePart(Part<Sample>& part, const std::uint8_t* data, int width) noexcept {
  try {
    Walk(part, data, width);
    if (!part.walked) return;
    // The room never runs out: the decoding stops at the part's end or at an invalid code.
    part.result = fast::DecodeBits<Sample>(width, Sample{0}, part.starts.front(), part.samples, part.Room(), data,
                                           part.end_byte, part.escape.size());
  } catch (...) {
    part.walked = false;
  }
}

template <typename Sample>
bool Threaded(DecoderState<Sample>& state, Sample* samples, std::size_t* count, const std::uint8_t* data,
              std::size_t* length, unsigned threads, std::size_t min_part_bytes) {
  const std::size_t wanted = *count;
  const std::size_t size = *length;
  if (wanted == 0) return true;
  const int width = state.Width;
  // The bytes the call can need: every code is at most W + 5 bits, and an
  // invalid code is decided within W + 5 bits of its start, so wanted codes
  // decide their outcome within this many bytes.
  std::size_t used = size;
  if (wanted <= size / 2) {
    const std::uint64_t bound = (state.BitPos + std::uint64_t{wanted} * static_cast<unsigned>(LongestCode(width)) + 7) / 8;
    if (bound < size) used = static_cast<std::size_t>(bound);
  }
  std::size_t parts = std::min<std::size_t>(threads, used / std::max<std::size_t>(min_part_bytes, 1));
  if (parts < 2) return Decode(state, samples, count, data, length);

  std::vector<Part<Sample>> rest;
  std::vector<std::thread> workers;
  std::vector<Placement<Sample>> placements;
  try {
    rest.resize(parts - 1);
    for (std::size_t k = 1; k < parts; ++k) {
      rest[k - 1].first_byte = used / parts * k;
      rest[k - 1].end_byte = k + 1 < parts ? used / parts * (k + 1) : used;
    }
    std::size_t total = 0;
    for (const auto& part : rest) total += part.Room();
    auto* scratch = static_cast<Sample*>(Scratch::OfThisThread().Get(total * sizeof(Sample)));
    for (auto& part : rest) {
      part.samples = scratch;
      scratch += part.Room();
    }
    placements.reserve(parts - 1);
    workers.reserve(parts - 1);
    for (auto& part : rest) workers.emplace_back([&part, data, width] { DecodePart(part, data, width); });
  } catch (...) {
    for (auto& w : workers) w.join();
    return Decode(state, samples, count, data, length);
  }

  // The first part, from the true state, straight into the caller's array.
  fast::Result<Sample> at =
      fast::DecodeBits(width, state.Previous, state.BitPos, samples, wanted, data, rest.front().first_byte);
  for (auto& w : workers) w.join();

  std::size_t done = at.produced;
  for (std::size_t k = 0; k < rest.size() && at.stop == fast::Stop::Exhausted; ++k) {
    Part<Sample>& part = rest[k];
    // Bridge: true codes one at a time until one starts where the part recorded a code.
    std::size_t j = 0;  // the part's code that the true position is compared with
    bool synced = false;
    while (part.walked && done < wanted) {
      while (j < part.starts.size() && part.starts[j] < at.end_bit) ++j;
      if (j == part.starts.size()) break;
      if (part.starts[j] == at.end_bit) {
        synced = true;
        break;
      }
      const fast::Result<Sample> one = fast::DecodeBits(width, at.previous, at.end_bit, samples + done, 1, data, used);
      done += one.produced;
      if (one.produced != 0) {
        at.end_bit = one.end_bit;
        at.previous = one.previous;
      }
      if (one.stop != fast::Stop::Completed) {
        at.stop = one.stop;
        break;
      }
    }
    if (done == wanted) {
      at.stop = fast::Stop::Completed;
      break;
    }
    if (at.stop != fast::Stop::Exhausted && !synced) break;  // invalid code on the bridge
    const bool usable = synced && j <= part.result.produced &&
                        (part.result.stop == fast::Stop::Exhausted || part.result.stop == fast::Stop::Invalid);
    const std::size_t available = usable ? part.result.produced - j : 0;
    if (!usable || available > wanted - done) {
      // Not synchronised, or the wanted count ends inside the part (its end
      // position is not known): decode the part again from the true position.
      at = fast::DecodeBits(width, at.previous, at.end_bit, samples + done, wanted - done, data, part.end_byte);
      done += at.produced;
      continue;
    }
    // Rebase the part's samples from code j on, up to its first escape code.
    std::size_t escape = part.result.first_escape;
    for (std::size_t i = j; i < part.escape.size(); ++i) {
      if (part.escape[i]) {
        escape = i;
        break;
      }
    }
    using U = std::make_unsigned_t<Sample>;
    const Sample before = j == 0 ? Sample{0} : part.samples[j - 1];
    const U delta = static_cast<U>(static_cast<U>(at.previous) - static_cast<U>(before));
    const std::size_t rebased_end = std::max(j, std::min(escape, part.result.produced));
    placements.push_back({samples + done, part.samples + j, rebased_end - j, available, delta});
    done += available;
    if (available != 0) {
      const std::size_t last = part.result.produced - 1;
      at.previous = last < rebased_end ? fast::WrapAdd(part.samples[last], delta) : part.samples[last];
    }
    at.end_bit = part.result.end_bit;
    at.stop = done == wanted ? fast::Stop::Completed : part.result.stop;
  }
  PlaceAll(placements);
  Scratch::OfThisThread().Trim();
  at.produced = done;
  return fast::Report(state, at, count, length, size);
}

}  // namespace threaded_detail

// Decodes up to *count samples from the *length bytes at `data`, continuing
// the stream in `state` (which must be set up), on up to `threads` threads.
// Results, counters, samples and state exactly as delta::Decode gives them.
template <typename Sample>
bool DecodeThreaded(DecoderState<Sample>& state, Sample* samples, std::size_t* count, const std::uint8_t* data,
                    std::size_t* length, unsigned threads) {
  return threaded_detail::Threaded(state, samples, count, data, length, threads, threaded_detail::kMinPartBytes);
}

}  // namespace delta

