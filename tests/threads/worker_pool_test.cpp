// The helper threads of the threaded stream decoder, kept between calls
// where the platform allows (threads/src/pool.h): every call's outcome is
// delta::Decode's over many calls that reuse the same workers, and over
// calls from several host threads at once that want more helpers than the
// pool holds. Where workers are kept: a forked child decodes on threads
// whatever the parent's workers were doing (none yet, idle, or busy with a
// call of another parent thread) and exits normally (its pool's end joins
// its own workers only); and a shared library that kept workers leaves no
// thread behind once it is unloaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "delta/stream.h"
#include "delta/threads/decode.h"
#include "delta_encoder.h"
#include "pool.h"

#if DELTA_THREADS_KEEP_WORKERS
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef DELTA_TEST_CODEC_LIBRARY
#include <dlfcn.h>
#include <morvela_codec.h>
#endif

#if defined(__SANITIZE_THREAD__)
#define DELTA_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DELTA_TEST_TSAN 1
#endif
#endif

#if DELTA_THREADS_KEEP_WORKERS
// Set in a child forked while another thread of the parent was decoding: the
// memory only that thread points to (its samples, its scratch area) looks
// leaked to LeakSanitizer there, since the child does not have that thread.
bool child_of_busy_parent = false;
extern "C" int __lsan_is_turned_off() { return child_of_busy_parent ? 1 : 0; }

// Under ThreadSanitizer a child of a process with threads may start threads
// of its own only with this option (the sanitizer stops checking there); the
// fork cases need that, as any host's child would.
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }
#endif

namespace {

using delta::DecoderState;
using delta::testing::Encode;
using delta::testing::MakeSeries;
using delta::testing::SeriesKind;
using Sample = std::int16_t;
constexpr int kWidth = 16;

// An encoded stream and delta::Decode's outcome over the whole of it.
struct Case {
  std::vector<std::uint8_t> bytes;
  std::size_t wanted = 0;
  bool result = false;
  std::size_t count = 0;
  std::size_t length = 0;
  DecoderState<Sample> state{};
  std::vector<Sample> samples;
};

Case MakeCase(SeriesKind kind, std::size_t n, std::uint32_t seed) {
  Case c;
  const auto series = MakeSeries<Sample>(kind, n, seed, kWidth);
  std::mt19937 rng(seed);
  std::vector<bool> escapes(n);
  for (std::size_t i = 0; i < n; ++i) escapes[i] = rng() % 500 == 0;
  c.bytes = Encode(series, kWidth, escapes).bytes;
  c.wanted = n + 10;  // the data runs out first
  c.state = {true, static_cast<std::uint8_t>(kWidth), Sample{0}, 0};
  c.samples.assign(c.wanted, Sample{0});
  c.count = c.wanted;
  c.length = c.bytes.size();
  c.result = delta::Decode(c.state, c.samples.data(), &c.count, c.bytes.data(), &c.length);
  return c;
}

// A stream of a few hundred chunks of 64 bytes (mixed: escapes, quiet and
// noisy stretches), and one of several chunks of the real size.
const Case& Short() {
  static const Case c = MakeCase(SeriesKind::Mixed, 20000, 31);
  return c;
}
const Case& Long() {
  static const Case c = MakeCase(SeriesKind::Noisy, 300000, 32);
  return c;
}

// One threaded call over `c` into `samples` (room for c.wanted): true when
// its outcome is delta::Decode's in every part. Plain bool, so that a forked
// child can report it as its status.
bool SameAsOneThread(const Case& c, unsigned threads, std::size_t chunk, std::vector<Sample>& samples) {
  DecoderState<Sample> state{true, static_cast<std::uint8_t>(kWidth), Sample{0}, 0};
  samples.assign(c.wanted, Sample{0});
  std::size_t count = c.wanted;
  std::size_t length = c.bytes.size();
  const bool result =
      delta::threads::DecodeThreaded(state, samples.data(), &count, c.bytes.data(), &length, threads, chunk);
  return result == c.result && count == c.count && length == c.length && state.Previous == c.state.Previous &&
         state.BitPos == c.state.BitPos && samples == c.samples;
}
bool SameAsOneThread(const Case& c, unsigned threads, std::size_t chunk) {
  std::vector<Sample> samples;
  return SameAsOneThread(c, threads, chunk, samples);
}

// Calls of each shape: short chunks (every way of stitching) and real ones.
struct Call {
  const Case& (*input)();
  unsigned threads;
  std::size_t chunk;
};
const Call kCalls[] = {{Short, 2, 64}, {Short, 3, 200}, {Long, 2, delta::threads::kChunkBytes},
                       {Short, 4, 64}, {Long, 3, delta::threads::kChunkBytes}};
constexpr int kShapes = static_cast<int>(std::size(kCalls));

// Calls first .. first + calls - 1, taking the shapes in turn, into
// `samples` (grown to the longest input once).
bool CallsMatch(int first, int calls, std::vector<Sample>& samples) {
  for (int i = first; i < first + calls; ++i) {
    const Call& call = kCalls[i % kShapes];
    if (!SameAsOneThread(call.input(), call.threads, call.chunk, samples)) return false;
  }
  return true;
}
bool CallsMatch(int first, int calls) {
  std::vector<Sample> samples;
  return CallsMatch(first, calls, samples);
}

// Many calls in a row: each as delta::Decode, and after the first few
// (which start at most three workers) no new worker is ever started.
TEST(WorkerPool, ManyCallsReuseTheWorkers) {
  ASSERT_TRUE(CallsMatch(0, kShapes));
#if DELTA_THREADS_KEEP_WORKERS
  const unsigned kept = delta::threads::detail::PoolWorkers();
  EXPECT_GE(kept, 3u);
#endif
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(CallsMatch(i, 1)) << "call " << i;
#if DELTA_THREADS_KEEP_WORKERS
  EXPECT_EQ(delta::threads::detail::PoolWorkers(), kept);
#endif
}

// Host threads calling at once, some asking for more helpers than the pool
// can hold together (4 x 30 > kMaxThreads - 1): those run on fewer threads,
// with the same outcome.
TEST(WorkerPool, CallsFromSeveralThreadsAtOnce) {
  constexpr int kHosts = 4;
  std::atomic<int> mismatches{0};
  std::latch start(kHosts);
  std::vector<std::thread> hosts;
  for (int h = 0; h < kHosts; ++h) {
    hosts.emplace_back([&, h] {
      start.arrive_and_wait();
      for (int i = 0; i < 25; ++i) {
        const bool same = i % 5 == 4 ? SameAsOneThread(Short(), 30, 64) : CallsMatch(h + i, 1);
        if (!same) mismatches.fetch_add(1);
      }
    });
  }
  for (auto& t : hosts) t.join();
  EXPECT_EQ(mismatches.load(), 0);
#if DELTA_THREADS_KEEP_WORKERS
  EXPECT_LE(delta::threads::detail::PoolWorkers(), delta::threads::detail::kMaxHelpers);
#endif
}

#if DELTA_THREADS_KEEP_WORKERS

// Forks a child that runs `work` and exits (normally, so that its static
// objects, the pool among them, are destroyed) with status 0 when it returned
// true. Expects that status; a child that has not ended after a minute is
// taken as hung, killed and reported.
void ExpectChild(const std::function<bool()>& work, const char* what) {
  const pid_t pid = fork();
  ASSERT_NE(pid, -1) << what;
  if (pid == 0) std::exit(work() ? 0 : 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << what << ": the child hung";
    return;
  }
  ASSERT_EQ(ended, pid) << what;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << what << ": the child ended with status " << status;
}

// What each child does: its pool holds none of the parent's workers, and
// threaded calls of every shape come out right.
bool ChildWork() { return delta::threads::detail::PoolWorkers() == 0 && CallsMatch(0, 2 * kShapes); }

// ThreadSanitizer's runtime (GCC 12's) still counts the parent's threads as
// running in a child, and stops the child when a thread it starts gets the
// handle of one of those (the C library reuses their stacks); the user-mode
// emulator that runs the 32-bit tree (qemu-i386 7.2) aborts such a child as
// it starts a thread. Children of a parent with threads cannot be checked
// there; they are in the other builds, the sanitizer build included.
#if defined(DELTA_TEST_TSAN)
#define SKIP_CHILD_OF_THREADED_PARENT() GTEST_SKIP() << "a child of a parent with threads cannot start threads under ThreadSanitizer"
#elif defined(DELTA_TEST_USER_EMULATION)
#define SKIP_CHILD_OF_THREADED_PARENT() GTEST_SKIP() << "a child of a parent with threads cannot start threads under the emulator"
#else
#define SKIP_CHILD_OF_THREADED_PARENT() static_cast<void>(0)
#endif

// A child forked before the parent has workers (when the case runs alone,
// as ctest runs it).
TEST(WorkerPool, ChildForkedBeforeAnyCallDecodesOnThreads) { ExpectChild(ChildWork, "before the parent's calls"); }

// Children forked right after a call (the parent's workers still watching
// for the next task) and once those sleep.
TEST(WorkerPool, ChildForkedAfterCallsDecodesOnThreads) {
  ASSERT_TRUE(CallsMatch(0, kShapes));
  ASSERT_GT(delta::threads::detail::PoolWorkers(), 0u);
  SKIP_CHILD_OF_THREADED_PARENT();
  ExpectChild(ChildWork, "right after a call");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ExpectChild(ChildWork, "with the workers asleep");
  // The parent's workers are still its own.
  EXPECT_TRUE(CallsMatch(0, kShapes));
}

// Children forked while another parent thread is in the middle of calls:
// the fork can fall while that thread or its helpers hold the pool's lock,
// wait for each other or run a task.
TEST(WorkerPool, ForkWhileAnotherThreadDecodes) {
  SKIP_CHILD_OF_THREADED_PARENT();
  // The inputs are made and the workers started first, and the busy thread
  // decodes into one array: it then allocates nothing while children are
  // forked. A child forked while another thread makes an input would wait
  // for it forever, and so would one forked while another thread holds a
  // lock of AddressSanitizer's allocator (its runtime in GCC 12 does not hold
  // them across fork, as the C library's allocator does).
  ASSERT_TRUE(CallsMatch(0, kShapes));
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::atomic<int> mismatches{0};
  std::thread busy([&] {
    std::vector<Sample> samples(Long().wanted);
    for (int i = 0; !stop.load(); ++i) {
      if (!CallsMatch(i, 1, samples)) mismatches.fetch_add(1);
      calls.fetch_add(1);
    }
  });
  std::mt19937 rng(33);
  for (int child = 0; child < 20; ++child) {
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    ExpectChild(
        [] {
          child_of_busy_parent = true;
          return ChildWork();
        },
        "while another thread decodes");
  }
  stop.store(true);
  busy.join();
  EXPECT_GT(calls.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
}

#endif  // DELTA_THREADS_KEEP_WORKERS

#ifdef DELTA_TEST_CODEC_LIBRARY

// Threads of this process now.
std::size_t Tasks() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// The C library decodes a long frame on two threads, keeping a worker; once
// it is unloaded that worker is gone (joined by the library's own pool, not
// left running code that is no longer mapped), and so are its fork handlers.
TEST(WorkerPool, UnloadedLibraryLeavesNoThread) {
  // A sanitizer's runtime may start a thread of its own at the process's
  // first thread start: one is started and joined before counting.
  std::thread([] {}).join();
  const std::size_t before = Tasks();
  void* library = dlopen(DELTA_TEST_CODEC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto decode_frame =
      reinterpret_cast<decltype(&morvela_decode_frame)>(dlsym(library, "morvela_decode_frame"));
  ASSERT_NE(decode_frame, nullptr) << dlerror();
  // Called from a thread that ends before the library is closed: a thread
  // that has called it keeps it loaded while it lives (its thread-local
  // scratch area).
  std::thread caller([&] {
    const Case& c = Long();
    for (int call = 0; call < 3; ++call) {
      std::vector<Sample> samples(c.wanted, Sample{0});
      std::size_t count = 0;
      const morvela_status status = decode_frame(kWidth, c.bytes.data(), c.bytes.size(), samples.data(),
                                                 samples.size(), &count, nullptr, 2);
      EXPECT_EQ(status, MORVELA_EXHAUSTED);
      EXPECT_EQ(count, c.count);
      EXPECT_TRUE(samples == c.samples);
    }
  });
  caller.join();
  EXPECT_GT(Tasks(), before) << "the library kept no worker";
  ASSERT_EQ(dlclose(library), 0) << dlerror();
  EXPECT_EQ(dlopen(DELTA_TEST_CODEC_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
  // A joined thread can stay listed for a moment while the kernel ends it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Tasks() != before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Tasks(), before);
  // The library's fork handlers went with it: a fork calls none of them.
  ExpectChild([] { return true; }, "after the library was unloaded");
}

#endif  // DELTA_TEST_CODEC_LIBRARY

}  // namespace
