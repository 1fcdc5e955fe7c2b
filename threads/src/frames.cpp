// Many frames on several threads: each frame is decoded whole by one thread
// into its own place, so the results are in input order by construction.
#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

#include "delta/frame/outcome.h"
#include "delta/threads/decode.h"

namespace delta::threads {
namespace {

// A thread is worth starting for about this much input: below it, starting
// and joining the thread costs more than it decodes.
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
  // The calling thread is one of the workers; a helper that cannot be
  // started leaves its share to the others.
  std::array<std::thread, kMaxThreads> helpers;
  std::size_t started = 0;
  while (started + 1 < workers) {
    try {
      helpers[started] = std::thread(work);
    } catch (...) {
      break;
    }
    ++started;
  }
  work();
  for (std::size_t t = 0; t < started; ++t) helpers[t].join();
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
