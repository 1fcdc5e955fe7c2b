// Byte and bit order helpers shared by the decoder and the encoder: unaligned
// little-endian loads and bit reversal. Defines no macro, so any header may
// include it directly; delta/detail/portable.h includes it for the decoder.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace delta::detail {

// Eight bytes at p as a little-endian number; p must have 8 readable bytes.
inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
#if defined(__GNUC__) || defined(__clang__)
    v = __builtin_bswap64(v);
#else
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i) r |= ((v >> (8 * i)) & 0xFF) << (56 - 8 * i);
    v = r;
#endif
  }
  return v;
}

// The 64 bits of x in reverse order: bits within each byte, then the bytes.
// Usable in constant expressions (the encoder is).
constexpr std::uint64_t ReverseBits(std::uint64_t x) {
  x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
  x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap64(x);
#else
  x = ((x >> 8) & 0x00FF00FF00FF00FFull) | ((x & 0x00FF00FF00FF00FFull) << 8);
  x = ((x >> 16) & 0x0000FFFF0000FFFFull) | ((x & 0x0000FFFF0000FFFFull) << 16);
  return (x >> 32) | (x << 32);
#endif
}

// The 32 bits of x in reverse order. Always inlined: the decoder reads every
// long code's suffix with it, inside loops that keep their state in registers.
#if defined(__GNUC__) || defined(__clang__)
[[gnu::always_inline]]
#elif defined(_MSC_VER)
__forceinline
#endif
constexpr std::uint32_t ReverseBits32(std::uint32_t x) {
  return static_cast<std::uint32_t>(ReverseBits(x) >> 32);
}

}  // namespace delta::detail
