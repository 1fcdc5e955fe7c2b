// Many frames on several threads: each frame is decoded whole by one thread
// into its own place, so the results are in input order by construction.
#include <algorithm>
#include <atomic>

#include "delta/frame/outcome.h"
#include "delta/threads/decode.h"
#include "pool.h"

namespace delta::threads {
namespace {

// A helper is worth having for about this much input: below it, handing it
// its share and waiting for it costs more than it decodes (starting a thread,
// where workers are not kept, more still).
constexpr std::size_t kBytesPerThread = std::size_t{16} << 10;
// Frames a thread takes at a time, at most: enough that taking a run costs
// little, few enough that the threads finish together.
constexpr std::size_t kMaxRun = 64;

template <typename Sample>
void Frames(const FrameRef* frames, std::size_t count, Sample* samples, const std::size_t* offsets,
            frame::Result* results, unsigned threads, int width) noexcept {
  if (count == 0) return;
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += frames[i].size;
  const std::size_t workers = std::min<std::size_t>({ThreadCount(threads), count, total / kBytesPerThread + 1});
  const std::size_t run = std::clamp<std::size_t>(count / (workers * 32), 1, kMaxRun);
  std::atomic<std::size_t> next{0};
  const auto work = [&]() noexcept {
    for (;;) {
      const std::size_t first = next.fetch_add(1, std::memory_order_relaxed) * run;
      if (first >= count) return;
      const std::size_t last = std::min(count, first + run);
      for (std::size_t i = first; i < last; ++i)
        results[i] = frame::DecodeFrame(frames[i].data, frames[i].size, samples + offsets[i],
                                        offsets[i + 1] - offsets[i], width);
    }
  };
  // The calling thread is one of the workers; a helper that cannot be had
  // leaves its share to the others.
  const auto helper = [&](unsigned) noexcept { work(); };
  detail::Crew crew;
  crew.Start(detail::TaskOf(helper), static_cast<unsigned>(workers - 1));
  work();
  crew.Finish();
}

}  // namespace

void DecodeFrames(const FrameRef* frames, std::size_t count, std::uint8_t* samples, const std::size_t* offsets,
                  frame::Result* results, unsigned threads, int width) noexcept {
  Frames(frames, count, samples, offsets, results, threads, width);
}
void DecodeFrames(const FrameRef* frames, std::size_t count, std::int16_t* samples, const std::size_t* offsets,
                  frame::Result* results, unsigned threads, int width) noexcept {
  Frames(frames, count, samples, offsets, results, threads, width);
}
void DecodeFrames(const FrameRef* frames, std::size_t count, std::int32_t* samples, const std::size_t* offsets,
                  frame::Result* results, unsigned threads, int width) noexcept {
  Frames(frames, count, samples, offsets, results, threads, width);
}

}  // namespace delta::threads
