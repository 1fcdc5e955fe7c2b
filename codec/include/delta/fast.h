// The fast stream decoder: same results as UnZipStraightforward in every
// outcome (result, counters, samples, Previous, BitPos), several codes per
// table lookup.
//
// How it works:
//   - Bulk: while at least 8 bytes remain past the read pointer, a 64-bit bit
//     buffer is refilled with one 8-byte load and then serves four lookups of
//     12 bits each (every bit in it is real data). A lookup yields up to five
//     short codes at once; a longer code or an escape takes the slow path,
//     which reads the whole code (at most W + 5 <= 37 bits) from the buffer.
//   - End: the last bytes are decoded one lookup at a time from a zero-padded
//     copy, accepting a code only when every bit that decides it is real
//     data: a code needs its own length, an invalid code W + 5 bits; when the
//     data ends first the call ends exhausted.
//   - Samples are written as Previous plus running sums, first into a small
//     staging area (stores of whole groups may run past the codes decoded),
//     and copied to the caller's array in exact counts, so nothing past the
//     returned count is ever written.
// No allocation, no exception, no platform call; reads never pass `length`.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "delta/decoder_state.h"
#include "delta/delta_code.h"
#include "delta/fast_table.h"
#include "delta/straightforward.h"

// SSE2 is part of every x86-64 processor; 32-bit x86 builds use it only when
// the compiler is told it may (-msse2), and other processors use plain code
// (as does any build that defines DELTA_FAST_PORTABLE).
#if defined(DELTA_FAST_PORTABLE)
#define DELTA_FAST_SSE2 0
#elif defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define DELTA_FAST_SSE2 1
#else
#define DELTA_FAST_SSE2 0
#endif

// The decoder is large and called once per buffer: kept out of line, so that
// callers stay small and the compiler does not mix its staging sizes with the
// sizes of the caller's arrays.
#if defined(__GNUC__) || defined(__clang__)
#define DELTA_FAST_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define DELTA_FAST_NOINLINE __declspec(noinline)
#else
#define DELTA_FAST_NOINLINE
#endif

// Unrolls the loop that follows, where the compiler understands the request.
#if defined(__clang__)
#define DELTA_FAST_UNROLL _Pragma("unroll")
#elif defined(__GNUC__)
#define DELTA_FAST_UNROLL _Pragma("GCC unroll 4")
#else
#define DELTA_FAST_UNROLL
#endif

namespace delta {

namespace fast {

// Writes prev + sum[i] for the five running sums (one signed byte each) of
// an entry to out[0..4]; out must have room for 8, the rest is scratch.
template <typename Sample>
inline void EmitRun(Sample* out, Sample prev, std::uint64_t sums) {
  using U = std::make_unsigned_t<Sample>;
  if constexpr (sizeof(Sample) == 1) {
    // Eight byte lanes added at once, without carries between lanes.
    const std::uint64_t p = std::uint64_t{static_cast<U>(prev)} * 0x0101010101010101ull;
    constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t s = ((p & kLow) + (sums & kLow)) ^ ((p ^ sums) & ~kLow);
    std::memcpy(out, &s, 8);
  } else {
#if DELTA_FAST_SSE2
    // Sign-extend the byte lanes and add Previous to all of them at once.
    const __m128i bytes = _mm_set_epi64x(0, static_cast<long long>(sums));
    const __m128i twice = _mm_unpacklo_epi8(bytes, bytes);
    if constexpr (sizeof(Sample) == 2) {
      const __m128i steps = _mm_srai_epi16(twice, 8);
      const __m128i p = _mm_set1_epi16(static_cast<short>(prev));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi16(steps, p));
    } else {
      const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(twice, twice), 24);
      const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(twice, twice), 24);
      const __m128i p = _mm_set1_epi32(static_cast<int>(prev));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi32(lo, p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_add_epi32(hi, p));
    }
#else
    for (int i = 0; i < kMaxRun; ++i) {
      const auto step = static_cast<std::int8_t>(static_cast<std::uint8_t>(sums >> (8 * i)));
      out[i] = static_cast<Sample>(static_cast<U>(static_cast<U>(prev) + static_cast<U>(step)));
    }
#endif
  }
}

// A code longer than the lookup bits (or the escape code) at the start of
// `bits`, which holds at least W + 5 stream bits (zeros past the data are
// allowed: `decided` tells how many bits the decision really needs).
struct LongCode {
  unsigned decided;  // bits that decide it: its length, or W + 5 when invalid
  bool valid;
};
inline LongCode ClassifyLong(std::uint64_t e, int width) {
  if (EntryLongId(e) == kEscapeId) return {static_cast<unsigned>(EscapeLength(width)), true};
  const int length = static_cast<int>(EntryLongLength(e));
  if (length > LongestCode(width) || length == EscapeLength(width))
    return {static_cast<unsigned>(LongestCode(width)), false};
  return {static_cast<unsigned>(length), true};
}
template <typename Sample>
inline Sample ApplyLong(Sample prev, unsigned id, unsigned length, std::uint64_t bits, int width) {
  using U = std::make_unsigned_t<Sample>;
  const std::uint64_t code = ReverseBits(bits) >> (64 - length);  // first bit most significant
  if (id == kEscapeId) return static_cast<Sample>(static_cast<U>(code & ((std::uint64_t{1} << width) - 1)));
  // Class id >= 7: sign bit, then id - 1 magnitude bits after the base value.
  const unsigned magnitude_bits = id - 1;
  const auto negative = static_cast<std::uint32_t>((code >> magnitude_bits) & 1);
  const auto step = static_cast<std::uint32_t>((std::uint64_t{1} << magnitude_bits) | (code & ((std::uint64_t{1} << magnitude_bits) - 1)));
  const std::uint32_t signed_step = (step ^ (0u - negative)) + negative;  // -step when negative
  return static_cast<Sample>(static_cast<U>(static_cast<U>(prev) + static_cast<U>(signed_step)));
}

}  // namespace fast

template <typename Sample>
DELTA_FAST_NOINLINE bool UnZipFast(DecoderState<Sample>& state, Sample* samples, std::uint16_t* count, const std::uint8_t* data,
               std::uint16_t* length) {
  using U = std::make_unsigned_t<Sample>;
  using namespace fast;
  const unsigned wanted = *count;
  const unsigned size = *length;
  if (wanted == 0) return true;  // completed at once: nothing read, length kept

  const int width = state.Width;
  const unsigned end_bit = size * 8;
  unsigned pos = state.BitPos;  // stream bit of the next code, from bit 0 of data[0]
  Sample prev = state.Previous;

  // Staging area: groups are stored whole, then copied out in exact counts.
  constexpr unsigned kChunk = 512;
  constexpr unsigned kSlack = 4 * kMaxRun + 8;
  Sample staged[kChunk + kSlack];
  unsigned k = 0;     // samples staged
  unsigned done = 0;  // samples already in the caller's array
  auto flush = [&] {
    if (k != 0) std::memcpy(samples + done, staged, k * sizeof(Sample));
    done += k;
    k = 0;
  };

  enum class End { Completed, Exhausted, Invalid } outcome = End::Completed;

  // Bulk: every bit in the buffer is real data.
  if (pos < end_bit && (pos >> 3) + 8 <= size) {
    const std::uint8_t* ptr = data + (pos >> 3);  // next byte not yet counted in the buffer
    const std::uint8_t* const last_load = data + size - 8;
    std::uint64_t bits = 0;
    unsigned nbits = 0;  // valid bits in `bits`, at most 63
    auto refill = [&] {
      bits |= Load64(ptr) << nbits;
      ptr += (63 - nbits) >> 3;
      nbits |= 56;
    };
    refill();
    bits >>= pos & 7;
    nbits -= pos & 7;
    while (ptr <= last_load && wanted - done - k >= 4 * kMaxRun + 1) {
      if (k >= kChunk) flush();
      refill();  // at least 56 bits: four lookups of up to 12 bits each
      DELTA_FAST_UNROLL
      for (int i = 0; i < 4; ++i) {
        const std::uint64_t e = kLookup[bits & kLookupMask];
        const unsigned n = EntryCount(e);
        if (n == 0) {
          // Long codes come in runs (wide steps, escapes): each one is read
          // from its own 8-byte window at its bit position, then the buffer
          // restarts after the run.
          unsigned at = static_cast<unsigned>(ptr - data) * 8 - nbits;
          std::uint64_t window = bits;  // holds the whole code when nbits >= W + 5
          std::uint64_t le = e;
          if (nbits < static_cast<unsigned>(LongestCode(width))) {
            if ((at >> 3) + 8 > size) goto end_phase_at;
            window = Load64(data + (at >> 3)) >> (at & 7);
          }
          for (;;) {
            const LongCode c = ClassifyLong(le, width);
            if (!c.valid) {
              pos = at;
              outcome = End::Invalid;
              goto finish;
            }
            prev = ApplyLong(prev, EntryLongId(le), c.decided, window, width);
            staged[k++] = prev;
            at += c.decided;
            if (k >= kChunk || done + k >= wanted || (at >> 3) + 8 > size) break;
            window = Load64(data + (at >> 3)) >> (at & 7);
            le = kLookup[window & kLookupMask];
            if (EntryCount(le) != 0) break;
          }
          if ((at >> 3) + 8 > size) goto end_phase_at;
          ptr = data + (at >> 3);
          bits = 0;
          nbits = 0;
          refill();
          bits >>= at & 7;
          nbits -= at & 7;
          break;  // back to the checks at the top of the bulk loop
        end_phase_at:
          pos = at;
          goto end_phase;
        }
        EmitRun(staged + k, prev, EntrySums(e));
        k += n;
        prev = static_cast<Sample>(static_cast<U>(static_cast<U>(prev) + static_cast<U>(EntryTotal(e))));
        bits >>= EntryLength(e);
        nbits -= EntryLength(e);
      }
    }
    pos = static_cast<unsigned>(ptr - data) * 8 - nbits;
  }

end_phase:
  {
    // End: one lookup at a time from a window that reads zeros past the data;
    // a code counts only when the bits that decide it are all real.
    constexpr unsigned kTail = 16;
    std::uint8_t tail[kTail + 16] = {};
    const unsigned tail_base = size > kTail ? size - kTail : 0;
    if (size != 0) std::memcpy(tail, data + tail_base, size - tail_base);  // data may be null when empty
    auto window = [&](unsigned at) {
      const unsigned byte = at >> 3;
      const std::uint64_t w = byte + 8 <= size ? Load64(data + byte) : Load64(tail + (byte - tail_base));
      return w >> (at & 7);
    };
    for (;;) {
      if (done + k == wanted) break;  // completed
      if (k >= kChunk) flush();
      if (pos >= end_bit) {
        outcome = End::Exhausted;
        break;
      }
      const unsigned avail = end_bit - pos;
      const std::uint64_t bits = window(pos);
      const std::uint64_t e = kLookup[bits & kLookupMask];
      const unsigned n = EntryCount(e);
      if (n != 0) {
        if (n <= wanted - done - k && EntryLength(e) <= avail) {
          EmitRun(staged + k, prev, EntrySums(e));
          k += n;
          prev = static_cast<Sample>(static_cast<U>(static_cast<U>(prev) + static_cast<U>(EntryTotal(e))));
          pos += EntryLength(e);
        } else if (EntryFirstLength(e) <= avail) {
          prev = static_cast<Sample>(static_cast<U>(static_cast<U>(prev) + static_cast<U>(EntryFirstStep(e))));
          staged[k++] = prev;
          pos += EntryFirstLength(e);
        } else {
          outcome = End::Exhausted;
          break;
        }
        continue;
      }
      const unsigned id = EntryLongId(e);
      const LongCode c = ClassifyLong(e, width);
      if (c.decided > avail) {
        outcome = End::Exhausted;
        break;
      }
      if (!c.valid) {
        outcome = End::Invalid;
        break;
      }
      prev = ApplyLong(prev, id, c.decided, bits, width);
      staged[k++] = prev;
      pos += c.decided;
    }
  }

finish:
  flush();
  unsigned resume = 0;
  if (done != 0) {
    state.Previous = prev;
    state.BitPos = static_cast<std::uint8_t>((pos - 1) % 8 + 1);
    resume = (pos - 1) / 8;
  }
  switch (outcome) {
    case End::Completed:
      *length = static_cast<std::uint16_t>(size - resume);
      return true;
    case End::Exhausted:
      *count = static_cast<std::uint16_t>(done);
      *length = 0;
      return true;
    case End::Invalid:
      break;
  }
  *count = static_cast<std::uint16_t>(done);
  *length = static_cast<std::uint16_t>(resume);
  return false;
}

}  // namespace delta
