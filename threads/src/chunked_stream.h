// One stream decoded on several threads, with exactly fast::DecodeBits's
// result (stop, count, end bit, Previous) and samples.
//
// How it works:
//   - The bytes the call can need are cut into chunks of a few tens of KiB.
//     Each thread takes the next chunk in turn. A chunk whose true start is
//     already known (every chunk before it is placed) is decoded straight into
//     the caller's array.
//   - Any other chunk is decoded speculatively: it starts at its first byte as
//     if a code began there, with Previous 0. The code synchronises itself, so
//     such a start soon falls on the true code boundaries. The thread first
//     walks the chunk's first codes and records where each begins (and which
//     are escape codes); a start that meets an invalid code before it has
//     recorded them begins again one bit further on. Then it decodes the chunk
//     into its own scratch area, small enough to stay in the core's cache.
//   - Stitching, chunk by chunk in stream order, by the thread that decoded
//     the chunk, once the chunk before it is placed: from where the true
//     decoding stopped, codes are decoded one at a time until the position is
//     one that the chunk recorded. From there the chunk's samples are exact
//     once rebased: Previous minus the chunk's own sample before that point is
//     added to each sample up to its first escape code at or after it (escape
//     codes carry absolute values), and they are copied into the caller's
//     array while still in cache. A chunk whose records are passed without a
//     match, or in which the wanted count ends, is decoded again from the true
//     position.
// The one-thread path (one thread, or a short buffer) is fast::DecodeBits and
// allocates nothing; the threaded path allocates its scratch areas (kept by
// the calling thread for its next call) and takes its helper threads from a
// Crew (pool.h: workers kept between calls where the platform allows). The
// calling thread decodes chunks too, so a helper that cannot be had only
// costs speed; when the scratch cannot be had, the call runs on the calling
// thread alone. This file is compiled with exceptions: that is how
// allocating reports failure, and it is caught here.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>

#include "delta/fast.h"
#include "delta/stream.h"
#include "pool.h"

namespace delta::threads::detail {

// How a speculative chunk synchronises: it records the starts of its first
// 256 codes before it decodes (synchronisation is found within a few hundred
// bits almost always), and where the last one ends; a start that meets an
// invalid code before that begins again one bit further on, as often as it
// takes, until the start is 4096 bits past the chunk's first byte: then the
// chunk is decoded again from the true position.
constexpr std::size_t kSyncCodes = 256;
constexpr fast::SyncLimits kChunkSync{kSyncCodes + 1, ~0u, kSyncCodes, 4096};
// Loads of the turn counter a waiting thread makes before it sleeps (about
// 2.5 us on the 2-core development machine). Measured on the two-thread
// stream benchmarks: 256 loads gave the same rates, 65536 slightly lower.
constexpr int kWatchLoads = 4096;
// Chunks per call at most: longer buffers get longer chunks.
constexpr std::size_t kMaxChunks = 65536;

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

// Samples that `bytes` bytes can hold: every code is at least 2 bits, and one more.
constexpr std::size_t Room(std::size_t bytes) { return bytes * 4 + 2; }

// Where a speculative chunk's first codes begin: note i is code i's start
// (and the sample index i); the last note is where the last recorded code ends.
using Sync = fast::CodeNotes<kChunkSync.notes>;

// Records the starts of a chunk's first codes from bit `start` on, starting
// again one bit further on after an invalid code. False when no start within
// the limits records them all without an invalid code.
inline bool Walk(Sync& sync, const fast::Input& in, std::uint64_t start, int width) {
  const std::uint64_t first = start;
  unsigned restarts = 0;
  for (;;) {
    sync.Clear();
    sync.Note(start, 0);
    std::uint64_t pos = start;
    std::size_t codes = 0;
    bool invalid = false;
    while (codes < kSyncCodes && in.CanLoadAt(pos)) {
      const std::uint64_t e = fast::kLookup[in.Window(pos) & fast::kLookupMask];
      unsigned length;
      if (fast::EntryCount(e) != 0) {
        length = fast::EntryFirstLength(e);
      } else {
        const fast::LongCode c = fast::ClassifyLong(e, width);
        if (!c.valid) {
          invalid = true;
          break;
        }
        length = c.decided;
        if (fast::EntryLongId(e) == fast::kEscapeId) sync.Escape(codes);
      }
      pos += length;
      sync.Note(pos, ++codes);
    }
    if (!invalid) return true;
    // One bit past the invalid code's start.
    if (!kChunkSync.MayRestart(restarts, codes, first, pos + 1)) return false;
    ++restarts;
    start = pos + 1;
  }
}

// One call shared by its threads.
template <typename Sample>
struct Job {
  int width;
  const std::uint8_t* data;
  std::size_t used;        // bytes the call can need
  Sample* samples;         // the caller's array
  std::size_t wanted;
  std::size_t chunk_bytes;
  std::size_t chunks;      // the last one also takes the bytes past chunks * chunk_bytes
  std::atomic<std::size_t> next_chunk{0};

  Job(int width_, const std::uint8_t* data_, std::size_t used_, Sample* samples_, std::size_t wanted_,
      std::size_t chunk_bytes_)
      : width(width_), data(data_), used(used_), samples(samples_), wanted(wanted_), chunk_bytes(chunk_bytes_),
        chunks(used_ / chunk_bytes_) {}

  // Chunks placed so far; `chunks` once the call's outcome is known. A chunk
  // is stitched by its thread when this reaches its index; `at` and `done`
  // then belong to that thread until it stores the next value. Stored under
  // `mutex`, and `turn` is notified: threads wait for their turn there (a
  // mutex and a condition variable rather than an atomic wait, which some
  // standard libraries implement with lost wake-ups where there is no futex).
  std::atomic<std::size_t> placed{0};
  std::mutex mutex;
  std::condition_variable turn;
  fast::Result<Sample> at{};  // the true decoding so far (its stop, end bit and Previous)
  std::size_t done = 0;       // samples in the caller's array

  std::size_t FirstByte(std::size_t k) const { return k * chunk_bytes; }
  std::size_t EndByte(std::size_t k) const { return k + 1 == chunks ? used : (k + 1) * chunk_bytes; }

  // Decodes on from the true position up to the end of chunk k.
  void DecodeOn(std::size_t k) {
    at = fast::DecodeBits(width, at.previous, at.end_bit, samples + done, wanted - done, data, EndByte(k));
    done += at.produced;
  }

  // Hands the true position to the next chunk, or ends the call.
  void Place(std::size_t k) {
    if (done == wanted) at.stop = fast::Stop::Completed;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      placed.store(at.stop == fast::Stop::Exhausted && k + 1 < chunks ? k + 1 : chunks, std::memory_order_release);
    }
    turn.notify_all();
  }

  // Waits until chunk k's turn comes or the outcome is known; returns `placed`.
  // The turn usually comes within a few microseconds: it is watched that
  // long before the thread sleeps.
  std::size_t WaitFor(std::size_t k) {
    std::size_t p = 0;
    for (int i = 0; i < kWatchLoads; ++i)
      if ((p = placed.load(std::memory_order_acquire)) >= k) return p;
    std::unique_lock<std::mutex> lock(mutex);
    turn.wait(lock, [&] { return (p = placed.load(std::memory_order_acquire)) >= k; });
    return p;
  }

  // A speculative chunk's samples on their way to the caller's array: copied
  // after the chunk is placed, so that the next chunk's stitching does not
  // wait for it.
  struct Copy {
    Sample* out = nullptr;
    fast::Rebase<Sample> samples{nullptr, 0, 0, 0};

    void Run() const {
      if (samples.total != 0) samples.Place(out);
    }
  };

  // Stitches chunk k, decoded speculatively: `sync` says where its codes
  // begin (found says whether Walk found them), `own` is its decoding into
  // `scratch` from the first note. Returns the copy that is left to do.
  Copy Stitch(std::size_t k, bool found, const Sync& sync, const fast::Result<Sample>& own, const Sample* scratch) {
    // Bridge: true codes one at a time until one starts where the chunk recorded a code.
    std::size_t j = 0;  // the chunk's code that the true position is compared with
    bool synced = false;
    if (found && done < wanted) {
      const fast::Join join = fast::WalkToNote(
          sync, j, [&] { return at.end_bit; },
          [&](std::uint64_t) {
            const fast::Result<Sample> one =
                fast::DecodeBits(width, at.previous, at.end_bit, samples + done, 1, data, used);
            done += one.produced;
            if (one.produced != 0) {
              at.end_bit = one.end_bit;
              at.previous = one.previous;
            }
            if (one.stop != fast::Stop::Completed) {
              at.stop = one.stop;
              return false;
            }
            return done < wanted;
          });
      synced = join == fast::Join::Found;
    }
    if (done == wanted || (at.stop != fast::Stop::Exhausted && !synced)) return {};  // complete, or invalid on the bridge
    const bool usable = synced && j <= own.produced &&
                        (own.stop == fast::Stop::Exhausted || own.stop == fast::Stop::Invalid);
    const std::size_t available = usable ? own.produced - j : 0;
    if (!usable || available > wanted - done) {
      // Not synchronised, or the wanted count ends inside the chunk (its end
      // position is not known): decode the chunk again from the true position.
      DecodeOn(k);
      return {};
    }
    // Rebase the chunk's samples from code j on, up to its first escape code:
    // among the recorded codes, or else as the decoding noted it (from the
    // last recorded code on).
    std::size_t escape = sync.FirstEscapeFrom(j);
    if (escape == fast::kNoEscape) escape = own.first_escape;
    const Copy copy{samples + done, fast::RebaseFrom(scratch, j, own.produced, escape, at.previous)};
    done += available;
    if (available != 0) at.previous = copy.samples.Last();
    at.end_bit = own.end_bit;
    at.stop = own.stop;
    return copy;
  }

  // One thread's share: chunks in turn until none is left or the outcome is known.
  void Run(Sample* scratch) noexcept {
    Sync sync;
    for (;;) {
      const std::size_t k = next_chunk.fetch_add(1, std::memory_order_relaxed);
      if (k >= chunks) return;
      std::size_t p = placed.load(std::memory_order_acquire);
      if (p > k) return;  // the outcome is known
      if (p == k) {       // the true start is known: straight into the caller's array
        DecodeOn(k);
        Place(k);
        continue;
      }
      const fast::Input in{data, EndByte(k)};
      const bool found = Walk(sync, in, std::uint64_t{FirstByte(k)} * 8, width);
      fast::Result<Sample> own{};
      // The room never runs out: the decoding stops at the chunk's end or at an invalid code.
      if (found)
        own = fast::DecodeBits<Sample>(width, Sample{0}, sync.pos[0], scratch, Room(EndByte(k) - FirstByte(k)), data,
                                       EndByte(k), sync.count - 1);
      if (WaitFor(k) > k) return;
      const Copy copy = Stitch(k, found, sync, own, scratch);
      Place(k);
      copy.Run();
    }
  }
};

// Decodes up to `wanted` (> 0) samples as fast::DecodeBits(width, previous,
// start_bit, samples, wanted, data, size) does, with the same result, on up
// to `threads` threads in chunks of `chunk_bytes`.
template <typename Sample>
fast::Result<Sample> DecodeBits(int width, Sample previous, std::uint64_t start_bit, Sample* samples,
                                std::size_t wanted, const std::uint8_t* data, std::size_t size, unsigned threads,
                                std::size_t chunk_bytes) noexcept {
  // The bytes the call can need: every code is at most W + 5 bits, and an
  // invalid code is decided within W + 5 bits of its start, so wanted codes
  // decide their outcome within this many bytes.
  std::size_t used = size;
  if (wanted <= size / 2) {
    const std::uint64_t bound = (start_bit + std::uint64_t{wanted} * static_cast<unsigned>(LongestCode(width)) + 7) / 8;
    if (bound < size) used = static_cast<std::size_t>(bound);
  }
  chunk_bytes = std::max({chunk_bytes, std::size_t{1}, used / kMaxChunks + 1});
  if (threads <= 1 || used / chunk_bytes < 2) return fast::DecodeBits(width, previous, start_bit, samples, wanted, data, size);

  Job<Sample> job(width, data, used, samples, wanted, chunk_bytes);
  job.at = {fast::Stop::Exhausted, 0, start_bit, previous, fast::kNoEscape};
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, job.chunks));
  const std::size_t room = Room(2 * chunk_bytes);  // the last chunk is the longest
  Sample* scratch;
  try {
    scratch = static_cast<Sample*>(Scratch::OfThisThread().Get(threads * room * sizeof(Sample)));
  } catch (...) {
    return fast::DecodeBits(width, previous, start_bit, samples, wanted, data, size);
  }
  // Helper i takes scratch area i; the calling thread takes area 0.
  const auto helper = [&job, scratch, room](unsigned i) noexcept { job.Run(scratch + i * room); };
  Crew crew;
  crew.Start(TaskOf(helper), threads - 1);  // fewer helpers, or none: the chunks are shared among those there are
  job.Run(scratch);
  crew.Finish();
  Scratch::OfThisThread().Trim();
  job.at.produced = job.done;
  return job.at;
}

}  // namespace delta::threads::detail
