// Helper threads for one call: a Crew runs a task on up to N other threads
// while the calling thread does its own share, and waits for them.
//
// Where the platform has POSIX threads and fork handlers (Linux and other
// Unix systems), the threads come from a pool kept between calls: starting a
// thread costs tens of microseconds, a worker that is already there takes a
// task within a few. The pool is process-wide (one per copy of this layer:
// each shared library that links it has its own) and is safe across the
// events that outlive a call:
//   - unloading and exit: the pool is a static object whose destructor
//     stops and joins every worker, so none runs code of the library after
//     it is unloaded or after static destruction;
//   - fork: a child has none of the parent's threads, so its pool starts
//     empty (fork handlers; see pool.cpp) and its first call starts workers
//     of its own;
//   - calls from several threads at once: each call gets the idle workers it
//     asks for, and new ones are started up to kMaxThreads - 1 in all; when
//     none is left the call runs on fewer threads, which only costs speed.
// Workers sleep on a condition variable when idle (after a short watch, see
// pool.cpp), and have every asynchronous signal blocked, so that the host's
// signals go to the host's own threads.
//
// Elsewhere (Windows: a library's threads cannot be joined while it is being
// unloaded, under the loader's lock) each Crew starts its threads and joins
// them, as threads were started before the pool existed.
//
// A thread that cannot be started only means fewer helpers; nothing here
// throws.
#pragma once

#include <atomic>
#include <cstddef>

#include "delta/threads/count.h"

#if defined(__unix__) || defined(__APPLE__)
#define DELTA_THREADS_KEEP_WORKERS 1
#else
#define DELTA_THREADS_KEEP_WORKERS 0
#include <array>
#include <thread>
#endif

namespace delta::threads::detail {

// Helpers of one call at most (with the calling thread, kMaxThreads).
inline constexpr unsigned kMaxHelpers = kMaxThreads - 1;

// What a helper runs: run(context, i), where i = 1, 2, ... numbers the helpers
// of one call (0 is the calling thread's number, by convention of the callers).
struct Task {
  void (*run)(const void* context, unsigned index) noexcept;
  const void* context;
};

// A Task that calls f(index); f must outlive the runs.
template <typename F>
Task TaskOf(const F& f) noexcept {
  return {[](const void* context, unsigned index) noexcept { (*static_cast<const F*>(context))(index); }, &f};
}

class Crew {
 public:
  Crew() = default;
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew() { Finish(); }

  // Runs `task` on up to `wanted` (at most kMaxHelpers) helper threads, each
  // once with its own index 1..n; returns n, 0 when no thread could be had.
  // What the task's context points to must stay valid until Finish returns.
  // Once per Crew.
  unsigned Start(const Task& task, unsigned wanted) noexcept;

  // Waits until every helper has returned from the task.
  void Finish() noexcept;

  // For the pool: helpers still running the task.
  std::atomic<unsigned>& Running() noexcept { return running_; }

 private:
  Task task_{};  // what the helpers run (they read it from here)
  std::atomic<unsigned> running_{0};
#if !DELTA_THREADS_KEEP_WORKERS
  std::array<std::thread, kMaxHelpers> threads_;
  unsigned started_ = 0;
#endif
};

#if DELTA_THREADS_KEEP_WORKERS
// Workers the pool holds now (started and not stopped), for tests.
unsigned PoolWorkers() noexcept;
#endif

}  // namespace delta::threads::detail
