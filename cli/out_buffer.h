// A growing byte buffer for output records. Unlike std::string, growing it
// does not zero-fill the new room: the record writers ask for the most bytes
// a run of samples can take, write the digits straight into that room and
// keep only what they wrote. (A string resized first and cut back after
// fills every byte of the room with zeros before the digits are written,
// which for short samples costs as much as writing them.)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace morvela_cli {

class OutBuffer {
 public:
  OutBuffer() = default;
  explicit OutBuffer(std::string_view text) { append(text); }
  OutBuffer(OutBuffer&&) noexcept = default;
  OutBuffer& operator=(OutBuffer&&) noexcept = default;
  OutBuffer(const OutBuffer& other) { append(other.view()); }
  OutBuffer& operator=(const OutBuffer& other) {
    if (this != &other) {
      clear();
      append(other.view());
    }
    return *this;
  }

  const char* data() const { return data_.get(); }
  char* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_.get(), size_}; }
  std::string str() const { return std::string(view()); }
  char operator[](std::size_t i) const { return data_[i]; }
  char back() const { return data_[size_ - 1]; }

  void clear() { size_ = 0; }
  void reserve(std::size_t total) {
    if (total > capacity_) Reallocate(total);
  }
  // Frees the storage.
  void release() {
    data_.reset();
    size_ = capacity_ = 0;
  }

  // Room for `n` more bytes after the end, returned as a pointer to the
  // first; its content is unspecified. Write into it, then SetEnd.
  char* Room(std::size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_.get() + size_;
  }
  // The buffer now ends at `end` (within the room given by the last Room).
  void SetEnd(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

  void append(const char* text, std::size_t n) {
    if (n == 0) return;
    std::memcpy(Room(n), text, n);
    size_ += n;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void push_back(char c) {
    if (size_ == capacity_) Grow(1);
    data_[size_++] = c;
  }
  void pop_back() { --size_; }
  OutBuffer& operator+=(std::string_view text) {
    append(text);
    return *this;
  }
  OutBuffer& operator+=(char c) {
    push_back(c);
    return *this;
  }
  // Removes `n` bytes at `at`.
  void erase(std::size_t at, std::size_t n) {
    std::memmove(data_.get() + at, data_.get() + at + n, size_ - at - n);
    size_ -= n;
  }

 private:
  void Grow(std::size_t n) { Reallocate(std::max({size_ + n, 2 * capacity_, std::size_t{256}})); }
  void Reallocate(std::size_t capacity) {
    auto fresh = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0) std::memcpy(fresh.get(), data_.get(), size_);
    data_ = std::move(fresh);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace morvela_cli
