// Processor and compiler helpers of the fast decoder: unaligned little-endian
// loads, bit reversal, and the few compiler hints it uses. Included only by
// the decoder's own headers; the macros it defines carry the DELTA_ prefix and
// are undefined again by delta/detail/portable_end.h, so they do not reach
// the code that includes the decoder. No include guard for the macros: every
// decoder header that uses them includes this one after its own includes
// (which undefine them again at their ends) and portable_end.h at its end, so
// the macros are defined for that header's body alone, whichever header a
// translation unit includes first.
#include <bit>
#include <cstdint>
#include <cstring>

// SSE2 is part of every x86-64 processor; 32-bit x86 builds use it only when
// the compiler is told it may (-msse2), and other processors use plain code
// (as does any build that defines DELTA_FAST_PORTABLE).
#if !defined(DELTA_FAST_PORTABLE) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define DELTA_SSE2 1
#else
#define DELTA_SSE2 0
#endif

// Large decoding loops called once per buffer: kept out of line so that
// callers stay small (DELTA_NOINLINE). The phases of one such loop: always
// inlined into it, so that its state stays in registers (DELTA_INLINE).
#if defined(__GNUC__) || defined(__clang__)
#define DELTA_NOINLINE __attribute__((noinline))
#define DELTA_ALWAYS_INLINE __attribute__((always_inline))
#define DELTA_INLINE inline __attribute__((always_inline))
#define DELTA_LIKELY(x) __builtin_expect(!!(x), 1)
#define DELTA_UNLIKELY(x) __builtin_expect(!!(x), 0)
#elif defined(_MSC_VER)
#define DELTA_NOINLINE __declspec(noinline)
#define DELTA_ALWAYS_INLINE __forceinline
#define DELTA_INLINE __forceinline
#define DELTA_LIKELY(x) (x)
#define DELTA_UNLIKELY(x) (x)
#else
#define DELTA_NOINLINE
#define DELTA_ALWAYS_INLINE
#define DELTA_INLINE inline
#define DELTA_LIKELY(x) (x)
#define DELTA_UNLIKELY(x) (x)
#endif

// Unrolls the loop that follows, where the compiler understands the request
// (DELTA_UNROLL_GCC: with GCC only).
#if defined(__clang__)
#define DELTA_UNROLL _Pragma("unroll")
#define DELTA_UNROLL_GCC
#elif defined(__GNUC__)
#define DELTA_UNROLL _Pragma("GCC unroll 4")
#define DELTA_UNROLL_GCC _Pragma("GCC unroll 4")
#else
#define DELTA_UNROLL
#define DELTA_UNROLL_GCC
#endif

#ifndef DELTA_DETAIL_PORTABLE_FUNCTIONS
#define DELTA_DETAIL_PORTABLE_FUNCTIONS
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

// The 32 bits of x in reverse order.
DELTA_ALWAYS_INLINE constexpr std::uint32_t ReverseBits32(std::uint32_t x) {
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap32(x);
#else
  x = ((x >> 8) & 0x00FF00FFu) | ((x & 0x00FF00FFu) << 8);
  return (x >> 16) | (x << 16);
#endif
}

}  // namespace delta::detail
#endif  // DELTA_DETAIL_PORTABLE_FUNCTIONS
