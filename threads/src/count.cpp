#include "delta/threads/count.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace delta::threads {
namespace {

// The cores this process may run on: its affinity mask where the platform
// has one (a container or taskset may allow fewer than the machine has).
unsigned Cores() noexcept {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  return std::thread::hardware_concurrency();
}

}  // namespace

unsigned ThreadCount(unsigned requested) noexcept {
  if (requested == 0) requested = std::max(Cores(), 1u);
  return std::min(requested, kMaxThreads);
}

}  // namespace delta::threads
