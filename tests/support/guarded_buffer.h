// Guard-page buffers for tests and fuzz targets (Linux only).
//
// A GuardedBuffer maps its own pages with an inaccessible page on either side
// and hands out arrays placed so that their last element ends exactly where
// the upper guard page begins. A read past the end of such an array, or a
// write past the wanted number of elements, touches the guard page and the
// process stops at once with SIGSEGV (under AddressSanitizer: a SEGV report
// naming the faulting instruction). An array of 0 elements starts on the
// guard page itself, so any access through it faults.
//
// A read-only buffer (Access::ReadOnly) is for input bytes that the code under
// test must only read: the arrays it hands out cannot be written at all, and
// CopyToTail fills them through a second, writable mapping of the same memory.
//
// The mappings are made once and reused: Tail<T>(n) and CopyToTail make no
// system call, so a fuzz target can place every call's buffers against the
// guard cheaply.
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
  enum class Access { ReadWrite, ReadOnly };

  // Room for at least `capacity` bytes between the two guard pages.
  explicit GuardedBuffer(std::size_t capacity, Access access = Access::ReadWrite) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    usable_ = (capacity + page_ - 1) / page_ * page_;
    if (usable_ == 0) usable_ = page_;
    mapped_ = usable_ + 2 * page_;
    void* p = mmap(nullptr, mapped_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<std::uint8_t*>(p);
    if (access == Access::ReadWrite) {
      if (mprotect(base_ + page_, usable_, PROT_READ | PROT_WRITE) != 0) Fault();
      writer_ = base_ + page_;
      return;
    }
    // One memory object seen twice: read-only between the guards, and
    // writable elsewhere for filling.
    const int fd = memfd_create("guarded-buffer", 0);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(usable_)) != 0) Fault();
    if (mmap(base_ + page_, usable_, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) Fault();
    void* w = mmap(nullptr, usable_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (w == MAP_FAILED) Fault();
    close(fd);
    writer_ = static_cast<std::uint8_t*>(w);
    separate_writer_ = true;
  }
  ~GuardedBuffer() {
    if (separate_writer_) munmap(writer_, usable_);
    munmap(base_, mapped_);
  }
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
    if (n > usable_ / sizeof(T)) Fault();
    return reinterpret_cast<T*>(end() - n * sizeof(T));
  }

  // Copies `size` bytes into a tail and returns it (for a read-only buffer,
  // the read-only view of it).
  const std::uint8_t* CopyToTail(const std::uint8_t* bytes, std::size_t size) const {
    const std::uint8_t* tail = Tail<std::uint8_t>(size);
    if (size != 0) std::memcpy(writer_ + (usable_ - size), bytes, size);
    return tail;
  }

 private:
  [[noreturn]] static void Fault() { std::abort(); }

  std::size_t page_ = 0;
  std::size_t usable_ = 0;
  std::size_t mapped_ = 0;
  std::uint8_t* base_ = nullptr;
  std::uint8_t* writer_ = nullptr;  // where the usable area is written
  bool separate_writer_ = false;
};

}  // namespace delta::testing
