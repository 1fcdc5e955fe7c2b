// Guard-page buffers for tests and fuzz targets (POSIX only).
//
// A GuardedBuffer maps its own pages with an inaccessible page on either side
// and hands out arrays placed so that their last element ends exactly where
// the upper guard page begins. A read past the end of such an array, or a
// write past the wanted number of elements, touches the guard page and the
// process stops at once with SIGSEGV (under AddressSanitizer: a SEGV report
// naming the faulting instruction). An array of 0 elements starts on the
// guard page itself, so any access through it faults.
//
// The mapping is made once and reused: Tail<T>(n) is cheap, so a fuzz target
// can place every call's buffers against the guard without a system call.
// ReadOnly() makes the whole usable area read-only, for input bytes that the
// code under test must only read.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace delta::testing {

class GuardedBuffer {
 public:
  // Room for at least `capacity` bytes between the two guard pages.
  explicit GuardedBuffer(std::size_t capacity) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    usable_ = (capacity + page_ - 1) / page_ * page_;
    if (usable_ == 0) usable_ = page_;
    mapped_ = usable_ + 2 * page_;
    void* p = mmap(nullptr, mapped_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<std::uint8_t*>(p);
    Writable();
  }
  ~GuardedBuffer() { munmap(base_, mapped_); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  std::size_t capacity() const { return usable_; }

  // The first byte of the upper guard page: one past the end of every tail.
  std::uint8_t* end() const { return base_ + page_ + usable_; }

  // An array of n elements of T whose last element ends right at the guard.
  // Aborts when n elements do not fit (a fault in the test, not in the code
  // under test).
  template <typename T>
  T* Tail(std::size_t n) const {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(alignof(T) <= sizeof(T));
    if (n > usable_ / sizeof(T)) std::abort();
    return reinterpret_cast<T*>(end() - n * sizeof(T));
  }

  // Copies `size` bytes into a tail and returns it. The buffer must be writable.
  const std::uint8_t* CopyToTail(const std::uint8_t* bytes, std::size_t size) const {
    std::uint8_t* tail = Tail<std::uint8_t>(size);
    if (size != 0) std::memcpy(tail, bytes, size);
    return tail;
  }

  void ReadOnly() const { Protect(PROT_READ); }
  void Writable() const { Protect(PROT_READ | PROT_WRITE); }

 private:
  void Protect(int protection) const {
    if (mprotect(base_ + page_, usable_, protection) != 0) std::abort();
  }

  std::size_t page_ = 0;
  std::size_t usable_ = 0;
  std::size_t mapped_ = 0;
  std::uint8_t* base_ = nullptr;
};

}  // namespace delta::testing
