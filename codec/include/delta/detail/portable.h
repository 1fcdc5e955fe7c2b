// Processor and compiler helpers of the fast decoder: the few compiler hints
// it uses, and (from delta/detail/bits.h, which defines no macro) unaligned
// little-endian loads and bit reversal. Included only by the decoder's own
// headers; the macros it defines carry the DELTA_ prefix and are undefined
// again by delta/detail/portable_end.h, so they do not reach the code that
// includes the decoder. No include guard for the macros: every decoder
// header that uses them includes this one after its own includes (which
// undefine them again at their ends) and portable_end.h at its end, so the
// macros are defined for that header's body alone, whichever header a
// translation unit includes first.
#include "delta/detail/bits.h"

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
#define DELTA_INLINE inline __attribute__((always_inline))
#define DELTA_LIKELY(x) __builtin_expect(!!(x), 1)
#define DELTA_UNLIKELY(x) __builtin_expect(!!(x), 0)
#elif defined(_MSC_VER)
#define DELTA_NOINLINE __declspec(noinline)
#define DELTA_INLINE __forceinline
#define DELTA_LIKELY(x) (x)
#define DELTA_UNLIKELY(x) (x)
#else
#define DELTA_NOINLINE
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
