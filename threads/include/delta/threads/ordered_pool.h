// delta::threads::OrderedPool: items of work processed on worker threads and
// handed back in the order they were pushed, with a bounded number in
// flight. For input that comes in pieces of unknown count (a stream read in
// batches): push each piece as it comes, pop the oldest once it is done.
//
//   OrderedPool<std::unique_ptr<Batch>> pool(threads, [](std::unique_ptr<Batch>& b) { Process(*b); });
//   for (each batch) {
//     if (pool.Full()) Write(pool.Pop());     // waits for the oldest
//     pool.Push(std::move(batch));
//     while (pool.FrontDone()) Write(pool.Pop());
//   }
//   while (pool.InFlight() != 0) Write(pool.Pop());
//
// Waits are on a mutex and condition variables. The pool itself throws
// nothing: a worker that cannot be started leaves the work to the others,
// and with none at all Push does the work on the calling thread. What the
// work throws for an item is caught on its thread and thrown again by the
// Pop that hands that item back, as std::future::get does.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "delta/threads/count.h"

namespace delta::threads {

template <typename Item>
class OrderedPool {
 public:
  using Work = std::function<void(Item&)>;

  // Starts ThreadCount(threads) workers, each running `work` on one item at
  // a time. Up to two items a worker are in flight.
  OrderedPool(unsigned threads, Work work) noexcept : work_(std::move(work)) {
    const unsigned wanted = ThreadCount(threads);
    limit_ = 2 * static_cast<std::size_t>(wanted);
    while (started_ < wanted) {
      try {
        workers_[started_] = std::thread([this] { Serve(); });
      } catch (...) {
        break;
      }
      ++started_;
    }
  }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // Items not started yet are dropped unprocessed, items being processed are
  // finished; then the workers stop.
  ~OrderedPool() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    queued_.notify_all();
    for (unsigned t = 0; t < started_; ++t) workers_[t].join();
  }

  // Workers started (0: Push processes each item on the calling thread).
  unsigned Workers() const noexcept { return started_; }

  // Items pushed and not popped yet.
  std::size_t InFlight() const noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    return pushed_ - popped_;
  }
  bool Full() const noexcept { return InFlight() >= limit_; }

  // Queues `item` behind those in flight; false (and `item` left as it is)
  // when the pool is full: Pop one first.
  bool Push(Item&& item) noexcept {
    std::unique_lock<std::mutex> lock(mutex_);
    if (pushed_ - popped_ >= limit_) return false;
    Slot& slot = slots_[pushed_ % kSlots];
    slot.item = std::move(item);
    slot.done = false;
    ++pushed_;
    if (started_ == 0) {
      started_next_ = pushed_;
      lock.unlock();
      Process(slot);
      lock.lock();
      slot.done = true;
      return true;
    }
    lock.unlock();
    queued_.notify_one();
    return true;
  }

  // Whether the oldest item in flight is processed (Pop would not wait).
  bool FrontDone() const noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    return pushed_ != popped_ && slots_[popped_ % kSlots].done;
  }

  // The oldest item in flight once processed: waits for it. Throws again
  // what the work threw for it. With nothing in flight, an empty Item.
  Item Pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (pushed_ == popped_) return Item{};
    Slot& slot = slots_[popped_ % kSlots];
    finished_.wait(lock, [&] { return slot.done; });
    ++popped_;
    Item item = std::move(slot.item);
    const std::exception_ptr error = std::exchange(slot.error, nullptr);
    lock.unlock();
    if (error) std::rethrow_exception(error);
    return item;
  }

 private:
  static constexpr std::size_t kSlots = 2 * std::size_t{kMaxThreads};

  struct Slot {
    Item item{};
    std::exception_ptr error;
    bool done = false;
  };

  void Process(Slot& slot) noexcept {
    try {
      work_(slot.item);
    } catch (...) {
      slot.error = std::current_exception();
    }
  }

  // A worker: the next queued item, in push order, until the pool closes.
  void Serve() noexcept {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      queued_.wait(lock, [this] { return closing_ || started_next_ != pushed_; });
      if (closing_) return;
      Slot& slot = slots_[started_next_++ % kSlots];
      lock.unlock();
      Process(slot);  // this slot is the worker's alone until `done` is set
      lock.lock();
      slot.done = true;
      finished_.notify_all();
    }
  }

  Work work_;
  std::size_t limit_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable queued_;    // an item was pushed, or the pool closes
  std::condition_variable finished_;  // an item was processed
  std::array<Slot, kSlots> slots_{};  // item n in slots_[n % kSlots]
  std::size_t pushed_ = 0;            // items pushed so far
  std::size_t started_next_ = 0;      // the next item a worker takes
  std::size_t popped_ = 0;            // items handed back so far
  bool closing_ = false;
  std::array<std::thread, kMaxThreads> workers_;
  unsigned started_ = 0;
};

}  // namespace delta::threads
