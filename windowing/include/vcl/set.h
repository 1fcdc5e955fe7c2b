// Set<E>: a small set of enumerators, written the way window code writes
// property sets: TAnchors() << akLeft << akTop, s.Contains(akRight).
#pragma once

#include <cstdint>
#include <initializer_list>

namespace vcl {

template <typename E>
class Set {
 public:
  constexpr Set() = default;
  constexpr Set(std::initializer_list<E> items) {
    for (E e : items) *this << e;
  }

  constexpr Set& operator<<(E e) {
    bits_ |= Bit(e);
    return *this;
  }
  constexpr Set& operator>>(E e) {
    bits_ &= ~Bit(e);
    return *this;
  }
  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const Set&) const = default;

 private:
  static constexpr std::uint32_t Bit(E e) { return std::uint32_t{1} << static_cast<unsigned>(e); }
  std::uint32_t bits_ = 0;
};

}  // namespace vcl
