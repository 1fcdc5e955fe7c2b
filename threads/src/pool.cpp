// The helpers of a call: kept workers where the platform allows it (pool.h
// says when and why), threads started per call elsewhere.
#include "pool.h"

#if DELTA_THREADS_KEEP_WORKERS

#include <pthread.h>
#include <signal.h>

#include <array>

namespace delta::threads::detail {
namespace {

// Loads of its task slot an idle worker makes before it sleeps (4096: about
// 2.5 us on the 2-core development machine): a call that follows at once
// hands its task over without waking anyone. Measured on short two-thread
// calls (150 000 and 600 000 samples) with the machine shared: no watch,
// 4096 and 16384 loads gave the same rates; 65536 (40 us) was slower, and
// 262144 or more much slower (up to a third), as a watching worker takes
// the core that the calling thread or another process needs.
constexpr int kIdleWatch = 4096;
// Loads of the helpers' count the calling thread makes before it sleeps: the
// helpers usually finish their last chunk about when the caller does (on
// the same short calls, 256 loads measured as 4096, 65536 a little slower).
constexpr int kFinishWatch = 4096;

// Holds a mutex for a scope.
class Locked {
 public:
  explicit Locked(pthread_mutex_t& mutex) noexcept : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
  ~Locked() { pthread_mutex_unlock(&mutex_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pthread_mutex_t& mutex_;
};

// The workers and what they run. One mutex guards the bookkeeping; each
// worker sleeps on its own condition variable, so that handing a task to it
// wakes it alone.
//
// The pool is initialised at compile time (POSIX's static initialisers, no
// constructor): there is no first-use guard, which a fork during the first
// call of another thread would leave held in the child, and no order among
// static objects to get wrong. Its destructor, at exit or when the library
// is unloaded, stops and joins every worker.
class Pool {
 public:
  constexpr Pool() noexcept = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // A worker that is running a task finishes it first (its call is still
  // waiting for it); then each one returns and is joined.
  ~Pool() {
    unsigned started;
    {
      const Locked lock(mutex_);
      closed_ = true;
      started = started_;
      for (unsigned w = 0; w < started; ++w) pthread_cond_signal(&workers_[w].wake);
    }
    for (unsigned w = 0; w < started; ++w) pthread_join(workers_[w].thread, nullptr);
  }

  // Registers the fork handlers: done once, as the library is loaded, before
  // any call can take the mutex. The handlers go away with the library when
  // it is unloaded.
  bool RegisterForkHandlers() noexcept {
    return pthread_atfork(&Pool::BeforeFork, &Pool::AfterForkInParent, &Pool::AfterForkInChild) == 0;
  }
  void Open() noexcept {
    const Locked lock(mutex_);
    open_ = true;
  }

  // Hands `task` to up to `wanted` workers: idle ones first, then new ones.
  unsigned Lend(Crew& crew, const Task& task, unsigned wanted) noexcept {
    const Locked lock(mutex_);
    if (!open_ || closed_) return 0;
    unsigned lent = 0;
    while (lent < wanted && idle_count_ != 0) {
      Worker& w = workers_[idle_[--idle_count_]];
      Assign(w, crew, task, ++lent);
      if (w.sleeping) pthread_cond_signal(&w.wake);
    }
    while (lent < wanted && started_ < kMaxHelpers) {
      Worker& w = workers_[started_];
      Assign(w, crew, task, lent + 1);
      if (!StartThread(w, started_)) {
        crew.Running().fetch_sub(1, std::memory_order_relaxed);
        w.task.store(nullptr, std::memory_order_relaxed);
        break;  // fewer helpers: the call shares its work among those it has
      }
      ++started_;
      ++lent;
    }
    return lent;
  }

  // Waits until no worker of `crew` is running its task.
  void Wait(Crew& crew) noexcept {
    for (int i = 0; i < kFinishWatch; ++i)
      if (crew.Running().load(std::memory_order_acquire) == 0) return;
    const Locked lock(mutex_);
    ++waiting_;
    while (crew.Running().load(std::memory_order_acquire) != 0) pthread_cond_wait(&finished_, &mutex_);
    --waiting_;
  }

  unsigned Started() noexcept {
    const Locked lock(mutex_);
    return started_;
  }

 private:
  struct Worker {
    pthread_t thread{};
    Pool* pool = nullptr;
    unsigned number = 0;  // its place in workers_
    // The task handed over, null while idle. Set under the mutex; the worker
    // reads it without the mutex while it watches, so it is atomic, and
    // `crew` and `index` are written before it.
    std::atomic<const Task*> task{nullptr};
    Crew* crew = nullptr;
    unsigned index = 0;
    bool sleeping = false;                        // waiting on `wake` (under the mutex)
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;  // a task was handed over, or the pool closes
  };

  void Assign(Worker& w, Crew& crew, const Task& task, unsigned index) noexcept {
    crew.Running().fetch_add(1, std::memory_order_relaxed);
    w.crew = &crew;
    w.index = index;
    w.task.store(&task, std::memory_order_release);
  }

  // Starts w's thread with every asynchronous signal blocked (a new thread
  // inherits its creator's mask): a kept worker must not take the host's
  // signals, whose handlers expect the host's own threads.
  bool StartThread(Worker& w, unsigned number) noexcept {
    w.pool = this;
    w.number = number;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const bool started = pthread_create(&w.thread, nullptr, &Pool::Serve, &w) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return started;
  }

  // A worker: the task it was started with, then each one handed over, until
  // the pool closes.
  static void* Serve(void* arg) noexcept {
    Worker& w = *static_cast<Worker*>(arg);
    Pool& pool = *w.pool;
    const Task* task = w.task.load(std::memory_order_acquire);
    for (;;) {
      task->run(task->context, w.index);
      {
        const Locked lock(pool.mutex_);
        w.task.store(nullptr, std::memory_order_relaxed);
        pool.idle_[pool.idle_count_++] = w.number;
        // The worker's last use of the crew: its call may return as soon as
        // it sees the count at 0.
        w.crew->Running().fetch_sub(1, std::memory_order_release);
        if (pool.waiting_ != 0) pthread_cond_broadcast(&pool.finished_);
      }
      task = nullptr;
      for (int i = 0; i < kIdleWatch && task == nullptr; ++i) task = w.task.load(std::memory_order_acquire);
      if (task != nullptr) continue;
      const Locked lock(pool.mutex_);
      while ((task = w.task.load(std::memory_order_acquire)) == nullptr && !pool.closed_) {
        w.sleeping = true;
        pthread_cond_wait(&w.wake, &pool.mutex_);
        w.sleeping = false;
      }
      if (task == nullptr) return nullptr;  // closed, and nothing was handed over
    }
  }

  // Fork: the handlers hold the mutex across fork, so that the child's copy
  // of the pool is never caught half-changed by a thread that the child does
  // not have. The child's pool then forgets the parent's workers (they do not
  // exist there: they are neither joined nor detached, their handles name no
  // thread of the child) and starts empty; its condition variables are
  // initialised again without being destroyed: their waiters were the
  // parent's threads, and destroying a condition variable waits for its
  // waiters.
  static void BeforeFork() noexcept;
  static void AfterForkInParent() noexcept;
  static void AfterForkInChild() noexcept;

  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t finished_ = PTHREAD_COND_INITIALIZER;  // a worker finished its task (signalled when a call waits)
  unsigned waiting_ = 0;                                // calls waiting on `finished_`
  std::array<Worker, kMaxHelpers> workers_{};
  unsigned started_ = 0;  // workers_[0 .. started_) have their threads
  std::array<unsigned, kMaxHelpers> idle_{};
  unsigned idle_count_ = 0;  // idle_[0 .. idle_count_) are idle workers' numbers
  bool open_ = false;        // the fork handlers are registered: workers may be started
  bool closed_ = false;      // set by the destructor: calls run on their own thread
};

constinit Pool pool;

void Pool::BeforeFork() noexcept { pthread_mutex_lock(&pool.mutex_); }
void Pool::AfterForkInParent() noexcept { pthread_mutex_unlock(&pool.mutex_); }
void Pool::AfterForkInChild() noexcept {
  const pthread_cond_t fresh = PTHREAD_COND_INITIALIZER;
  for (Worker& w : pool.workers_) {
    w.task.store(nullptr, std::memory_order_relaxed);
    w.crew = nullptr;
    w.sleeping = false;
    w.wake = fresh;
  }
  pool.finished_ = fresh;
  pool.started_ = 0;
  pool.idle_count_ = 0;
  pool.waiting_ = 0;
  pthread_mutex_unlock(&pool.mutex_);
}

// Without fork handlers a kept worker would not be safe across fork: the
// pool then stays shut, and every call runs on its calling thread alone.
const bool kForkHandlers = [] {
  const bool registered = pool.RegisterForkHandlers();
  if (registered) pool.Open();
  return registered;
}();

}  // namespace

unsigned Crew::Start(const Task& task, unsigned wanted) noexcept {
  task_ = task;
  return pool.Lend(*this, task_, wanted < kMaxHelpers ? wanted : kMaxHelpers);
}

void Crew::Finish() noexcept {
  if (running_.load(std::memory_order_acquire) != 0) pool.Wait(*this);
}

unsigned PoolWorkers() noexcept { return pool.Started(); }

}  // namespace delta::threads::detail

#else  // threads started per call

namespace delta::threads::detail {

unsigned Crew::Start(const Task& task, unsigned wanted) noexcept {
  task_ = task;
  while (started_ < wanted && started_ < kMaxHelpers) {
    try {
      threads_[started_] = std::thread([this, index = started_ + 1] { task_.run(task_.context, index); });
    } catch (...) {
      break;  // fewer helpers
    }
    ++started_;
  }
  return started_;
}

void Crew::Finish() noexcept {
  for (unsigned t = 0; t < started_; ++t) threads_[t].join();
  started_ = 0;
}

}  // namespace delta::threads::detail

#endif
