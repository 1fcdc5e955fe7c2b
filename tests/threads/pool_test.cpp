// delta::threads::OrderedPool: items come back in push order whatever order
// the workers finish in, no more than the bound are in flight, a work's
// exception reaches the Pop of its item, and the pool's end drops what has
// not started.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "delta/threads/ordered_pool.h"

namespace {

using delta::threads::OrderedPool;

struct Piece {
  int index = 0;
  unsigned delay_us = 0;  // how long its work takes: later pieces often finish first
  int result = -1;
};
using Pool = OrderedPool<std::unique_ptr<Piece>>;

// Streams `count` pieces through the pool the way a reader of unknown input
// does, and returns the indices in the order they came back.
std::vector<int> Stream(Pool& pool, int count, std::mt19937& rng, std::size_t* most_in_flight) {
  std::vector<int> order;
  auto take = [&] {
    std::unique_ptr<Piece> done = pool.Pop();
    EXPECT_EQ(done->result, done->index * 3);
    order.push_back(done->index);
  };
  for (int i = 0; i < count; ++i) {
    auto piece = std::make_unique<Piece>();
    piece->index = i;
    piece->delay_us = rng() % 4 == 0 ? 300 : 0;
    if (pool.Full()) take();
    EXPECT_TRUE(pool.Push(std::move(piece)));
    *most_in_flight = std::max(*most_in_flight, pool.InFlight());
    while (pool.FrontDone()) take();
  }
  while (pool.InFlight() != 0) take();
  return order;
}

TEST(OrderedPool, HandsItemsBackInPushOrder) {
  std::mt19937 rng(41);
  // 0: one per core; UINT_MAX: bounded to the layer's maximum.
  for (unsigned threads : {1u, 2u, 7u, 0u, UINT_MAX}) {
    Pool pool(threads, [](std::unique_ptr<Piece>& p) {
      if (p->delay_us) std::this_thread::sleep_for(std::chrono::microseconds(p->delay_us));
      p->result = p->index * 3;
    });
    EXPECT_GE(pool.Workers(), 1u);
    EXPECT_LE(pool.Workers(), delta::threads::kMaxThreads);
    std::size_t most = 0;
    const std::vector<int> order = Stream(pool, 500, rng, &most);
    ASSERT_EQ(order.size(), 500u) << threads << " threads";
    for (int i = 0; i < 500; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i) << threads << " threads";
    EXPECT_LE(most, 2u * delta::threads::ThreadCount(threads));
    EXPECT_EQ(pool.InFlight(), 0u);
  }
}

TEST(OrderedPool, PushRefusesWhenFull) {
  std::atomic<bool> release{false};
  Pool pool(1, [&](std::unique_ptr<Piece>& p) {
    while (!release.load()) std::this_thread::yield();
    p->result = p->index * 3;
  });
  for (int i = 0; i < 2; ++i) {
    auto piece = std::make_unique<Piece>();
    piece->index = i;
    EXPECT_TRUE(pool.Push(std::move(piece)));
  }
  EXPECT_TRUE(pool.Full());
  auto extra = std::make_unique<Piece>();
  extra->index = 2;
  EXPECT_FALSE(pool.Push(std::move(extra)));
  ASSERT_NE(extra, nullptr);  // a refused item stays with the caller
  EXPECT_FALSE(pool.FrontDone());
  release = true;
  EXPECT_EQ(pool.Pop()->index, 0);
  EXPECT_TRUE(pool.Push(std::move(extra)));
  EXPECT_EQ(pool.Pop()->index, 1);
  EXPECT_EQ(pool.Pop()->index, 2);
  EXPECT_EQ(pool.Pop(), nullptr);  // nothing in flight
}

TEST(OrderedPool, WorkExceptionReachesItsPop) {
  Pool pool(3, [](std::unique_ptr<Piece>& p) {
    if (p->index == 1) throw std::runtime_error("piece 1 failed");
    p->result = p->index * 3;
  });
  for (int i = 0; i < 3; ++i) {
    auto piece = std::make_unique<Piece>();
    piece->index = i;
    ASSERT_TRUE(pool.Push(std::move(piece)));
  }
  EXPECT_EQ(pool.Pop()->result, 0);
  EXPECT_THROW(pool.Pop(), std::runtime_error);
  EXPECT_EQ(pool.Pop()->result, 6);  // the pool goes on after a failed item
}

TEST(OrderedPool, EndsWithItemsInFlight) {
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  std::atomic<bool> release{false};
  {
    Pool pool(2, [&](std::unique_ptr<Piece>&) {
      ++started;
      while (!release.load()) std::this_thread::yield();
      ++finished;
    });
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.Push(std::make_unique<Piece>()));
    while (started.load() < 2) std::this_thread::yield();
    release = true;
  }  // ends with items queued: the two running are finished, the rest may be dropped
  EXPECT_GE(finished.load(), 2);
  EXPECT_EQ(finished.load(), started.load());
}

}  // namespace
