// The fast stream decoder: same results as UnZipStraightforward in every
// outcome (result, counters, samples, Previous, BitPos), several codes per
// table lookup, positions and counts in 64-bit bits and size_t samples so
// that one call decodes a buffer of any length.
//
// One call, top to bottom (fast::DecodeBits):
//   1. Bulk: while a whole 8-byte load fits before the end of the data and
//      enough samples are still wanted, a bit reader is refilled (at least 56
//      real bits) and serves four lookups of 12 bits; each lookup yields up
//      to five short codes (classes 0 to 6) as running sums. A lookup that
//      names a longer code stops the bulk phase.
//   2. Long codes: each code longer than the lookup bits, or escape code, is
//      read from its own 8-byte window (every bit of it real data) until a
//      short code comes back (then bulk again), the data comes near its end,
//      the wanted count is reached or an invalid code is met.
//   3. Tail: the last bytes (or the last few wanted samples) are decoded one
//      lookup at a time from a zero-padded copy; a code counts only when every
//      bit that decides it is real data (its own length, or W + 5 bits for an
//      invalid code); when the data ends first the call ends exhausted.
// Samples are staged: a lookup stores its group of samples whole (up to 8
// lanes), and the staging area is copied to the caller's array in exact
// counts, so nothing past the returned count is ever written.
// No allocation, no exception, no platform call; reads never pass the data.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "delta/decoder_state.h"
#include "delta/delta_code.h"
#include "delta/detail/portable.h"
#include "delta/fast_table.h"

namespace delta::fast {

using detail::Load64;
using detail::ReverseBits;

// Bytes one window load reads: a position can be read directly only while
// its byte and the seven after it lie in the data.
constexpr std::size_t kLoadBytes = 8;
// Lookups served by one refill of the bit reader (56 bits >= 4 x 12).
constexpr int kLookupsPerRefill = 4;
// Samples one refill can produce: the bulk phase runs only while at least
// that many are still wanted.
constexpr std::size_t kBulkRoom = kLookupsPerRefill * kMaxRun;
// Lanes a group store writes (the running sums of one entry, plus scratch).
constexpr std::size_t kGroupLanes = 8;
// Staging area: copied out once it holds kStageChunk samples; the slack
// takes one more refill's groups.
constexpr std::size_t kStageChunk = 512;
constexpr std::size_t kStageSlack = kBulkRoom + kGroupLanes;
// Bytes of the zero-padded copy of the data's end used by the tail phase.
constexpr std::size_t kTailBytes = 16;

// Never a sample index: "no escape code met".
constexpr std::size_t kNoEscape = ~std::size_t{0};

// a + step, wrapping around in the sample's width.
template <typename Sample, typename Step>
constexpr Sample WrapAdd(Sample a, Step step) {
  using U = std::make_unsigned_t<Sample>;
  return static_cast<Sample>(static_cast<U>(static_cast<U>(a) + static_cast<U>(step)));
}

// The input of one call: `size` bytes at `data`, positions in stream bits
// counted from bit 0 of data[0].
struct Input {
  const std::uint8_t* data;
  std::size_t size;

  std::uint64_t EndBit() const { return std::uint64_t{size} * 8; }
  // True when the 8 bytes from the byte of `bit` on all lie in the data.
  bool CanLoadAt(std::uint64_t bit) const { return size >= kLoadBytes && (bit >> 3) <= size - kLoadBytes; }
  // At least 57 real bits from `bit` on; needs CanLoadAt(bit).
  std::uint64_t Window(std::uint64_t bit) const {
    assert(CanLoadAt(bit));
    return Load64(data + (bit >> 3)) >> (bit & 7);
  }
};

// Reads the stream from a bit position on, refilled by one 8-byte load.
// Every bit it holds is real data: a refill is allowed only while 8 bytes
// are left from the next byte not yet taken in.
class BitReader {
 public:
  // Needs in.CanLoadAt(bit).
  BitReader(const Input& in, std::uint64_t bit) : data_(in.data), next_(in.data + (bit >> 3)) {
    assert(in.CanLoadAt(bit));
    Refill();
    Skip(static_cast<unsigned>(bit & 7));
  }
  // True while Refill may be called before the end of the data at `in`.
  bool CanRefill(const Input& in) const { return next_ <= in.data + (in.size - kLoadBytes); }
  // Tops the buffer up to at least 56 bits.
  void Refill() {
    bits_ |= Load64(next_) << count_;
    next_ += (63 - count_) >> 3;
    count_ |= 56;
  }
  // The buffered bits, the next one lowest.
  std::uint64_t Peek() const { return bits_; }
  unsigned Available() const { return count_; }
  void Skip(unsigned n) {
    assert(n <= count_);
    bits_ >>= n;
    count_ -= n;
  }
  // Stream bit of the next bit not yet skipped.
  std::uint64_t Position() const { return static_cast<std::uint64_t>(next_ - data_) * 8 - count_; }

 private:
  const std::uint8_t* data_;
  const std::uint8_t* next_;  // next byte not yet taken into the buffer
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;  // valid bits in bits_, at most 63
};

// Writes prev + sum[i] for the five running sums (one signed byte each) of
// an entry to out[0..4]; out must have room for kGroupLanes, the rest is scratch.
template <typename Sample>
inline void EmitRun(Sample* out, Sample prev, std::uint64_t sums) {
  if constexpr (sizeof(Sample) == 1) {
    // Eight byte lanes added at once, without carries between lanes.
    const std::uint64_t p = std::uint64_t{static_cast<std::uint8_t>(prev)} * 0x0101010101010101ull;
    constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t s = ((p & kLow) + (sums & kLow)) ^ ((p ^ sums) & ~kLow);
    std::memcpy(out, &s, 8);
  } else {
#if DELTA_SSE2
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
    for (int i = 0; i < kMaxRun; ++i)
      out[i] = WrapAdd(prev, static_cast<std::int8_t>(static_cast<std::uint8_t>(sums >> (8 * i))));
#endif
  }
}

// A code longer than the lookup bits (or the escape code), named by entry e.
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
// The sample after a valid long code of `length` bits at the start of `bits`.
template <typename Sample>
inline Sample ApplyLong(Sample prev, unsigned id, unsigned length, std::uint64_t bits, int width) {
  using U = std::make_unsigned_t<Sample>;
  const std::uint64_t code = ReverseBits(bits) >> (64 - length);  // first bit most significant
  if (id == kEscapeId) return static_cast<Sample>(static_cast<U>(code & ((std::uint64_t{1} << width) - 1)));
  // Class id >= 7: sign bit, then id - 1 magnitude bits after the base value.
  const unsigned magnitude_bits = id - 1;
  const auto negative = static_cast<std::uint32_t>((code >> magnitude_bits) & 1);
  const auto step = static_cast<std::uint32_t>((std::uint64_t{1} << magnitude_bits) | (code & ((std::uint64_t{1} << magnitude_bits) - 1)));
  return WrapAdd(prev, (step ^ (0u - negative)) + negative);  // -step when negative
}

// Samples on their way to the caller's array: whole groups are stored here
// and copied out in exact counts.
template <typename Sample>
class Staging {
 public:
  Staging(Sample* samples, std::size_t wanted) : samples_(samples), wanted_(wanted) {}
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  std::size_t Produced() const { return done_ + staged_; }
  std::size_t Room() const { return wanted_ - Produced(); }
  // Makes room for one more refill's groups or one more sample.
  void MakeRoom() {
    if (staged_ >= kStageChunk) Flush();
  }
  // Stores the five lanes of a group; n of them count.
  void PutRun(Sample prev, std::uint64_t sums, unsigned n) {
    assert(staged_ + kGroupLanes <= kStageChunk + kStageSlack);
    EmitRun(area_ + staged_, prev, sums);
    staged_ += n;
  }
  void Put(Sample s) { area_[staged_++] = s; }
  void Flush() {
    if (staged_ != 0) std::memcpy(samples_ + done_, area_, staged_ * sizeof(Sample));
    done_ += staged_;
    staged_ = 0;
  }

 private:
  Sample* samples_;
  std::size_t wanted_;
  std::size_t done_ = 0;  // samples already in the caller's array
  std::size_t staged_ = 0;
  Sample area_[kStageChunk + kStageSlack];
};

// Where a call stands: the next code's stream bit and the last sample.
template <typename Sample>
struct Cursor {
  std::uint64_t pos;
  Sample prev;
  std::size_t escape_from;  // first_escape notes escapes from this sample index on
  std::size_t first_escape;
};

// Why a phase stopped.
enum class Stop {
  Completed,  // all wanted samples produced
  Exhausted,  // a code needed bits past the data
  Invalid,    // W + 5 real bits without a recognised code
  LongCode,   // bulk: the next code is longer than the lookup bits
  ShortCode,  // long codes: the next code is short again
  NearEnd,    // the data's end is within one window load
  NearCount,  // bulk: fewer than kBulkRoom samples still wanted
};

template <typename Sample>
inline void NoteEscape(Cursor<Sample>& cur, unsigned id, std::size_t index) {
  if (id == kEscapeId && index >= cur.escape_from && cur.first_escape == kNoEscape) cur.first_escape = index;
}

// Phase 1: short codes, four lookups per refill. Stops at LongCode,
// NearEnd or NearCount.
template <typename Sample>
inline Stop Bulk(Cursor<Sample>& cur, Staging<Sample>& out, const Input& in) {
  if (!in.CanLoadAt(cur.pos)) return Stop::NearEnd;
  BitReader reader(in, cur.pos);
  Sample prev = cur.prev;
  Stop why = Stop::NearEnd;
  while (reader.CanRefill(in)) {
    if (out.Room() < kBulkRoom) {
      why = Stop::NearCount;
      break;
    }
    out.MakeRoom();
    reader.Refill();
    bool long_code = false;
    DELTA_UNROLL
    for (int i = 0; i < kLookupsPerRefill; ++i) {
      const std::uint64_t e = kLookup[reader.Peek() & kLookupMask];
      const unsigned n = EntryCount(e);
      if (n == 0) {
        long_code = true;
        break;
      }
      out.PutRun(prev, EntrySums(e), n);
      prev = WrapAdd(prev, EntryTotal(e));
      reader.Skip(EntryLength(e));
    }
    if (long_code) {
      why = Stop::LongCode;
      break;
    }
  }
  cur.pos = reader.Position();
  cur.prev = prev;
  return why;
}

// Phase 2: long codes (they come in runs: wide steps, escapes), each from
// its own window. Stops at ShortCode, NearEnd, Completed or Invalid.
template <typename Sample>
inline Stop LongCodes(Cursor<Sample>& cur, Staging<Sample>& out, const Input& in, int width) {
  for (;;) {
    if (out.Room() == 0) return Stop::Completed;
    if (!in.CanLoadAt(cur.pos)) return Stop::NearEnd;
    const std::uint64_t window = in.Window(cur.pos);
    const std::uint64_t e = kLookup[window & kLookupMask];
    if (EntryCount(e) != 0) return Stop::ShortCode;
    const LongCode c = ClassifyLong(e, width);
    if (!c.valid) return Stop::Invalid;
    out.MakeRoom();
    NoteEscape(cur, EntryLongId(e), out.Produced());
    cur.prev = ApplyLong(cur.prev, EntryLongId(e), c.decided, window, width);
    out.Put(cur.prev);
    cur.pos += c.decided;
  }
}

// Phase 3: one lookup at a time, from a window that reads zeros past the
// data; a code counts only when the bits that decide it are all real.
// Stops at Completed, Exhausted or Invalid.
template <typename Sample>
inline Stop Tail(Cursor<Sample>& cur, Staging<Sample>& out, const Input& in, int width) {
  std::uint8_t tail[kTailBytes + kLoadBytes + kLoadBytes] = {};
  const std::size_t tail_base = in.size > kTailBytes ? in.size - kTailBytes : 0;
  if (in.size != 0) std::memcpy(tail, in.data + tail_base, in.size - tail_base);  // data may be null when empty
  const auto window = [&](std::uint64_t at) {
    if (in.CanLoadAt(at)) return in.Window(at);
    return Load64(tail + (static_cast<std::size_t>(at >> 3) - tail_base)) >> (at & 7);
  };
  const std::uint64_t end_bit = in.EndBit();
  for (;;) {
    if (out.Room() == 0) return Stop::Completed;
    if (cur.pos >= end_bit) return Stop::Exhausted;
    out.MakeRoom();
    const std::uint64_t avail = end_bit - cur.pos;
    const std::uint64_t bits = window(cur.pos);
    const std::uint64_t e = kLookup[bits & kLookupMask];
    if (const unsigned n = EntryCount(e); n != 0) {
      if (n <= out.Room() && EntryLength(e) <= avail) {
        out.PutRun(cur.prev, EntrySums(e), n);
        cur.prev = WrapAdd(cur.prev, EntryTotal(e));
        cur.pos += EntryLength(e);
      } else if (EntryFirstLength(e) <= avail) {
        cur.prev = WrapAdd(cur.prev, EntryFirstStep(e));
        out.Put(cur.prev);
        cur.pos += EntryFirstLength(e);
      } else {
        return Stop::Exhausted;
      }
      continue;
    }
    const LongCode c = ClassifyLong(e, width);
    if (c.decided > avail) return Stop::Exhausted;
    if (!c.valid) return Stop::Invalid;
    NoteEscape(cur, EntryLongId(e), out.Produced());
    cur.prev = ApplyLong(cur.prev, EntryLongId(e), c.decided, bits, width);
    out.Put(cur.prev);
    cur.pos += c.decided;
  }
}

// What one run of the decoder did.
template <typename Sample>
struct Result {
  Stop stop;                 // Completed, Exhausted or Invalid
  std::size_t produced;      // samples written
  std::uint64_t end_bit;     // stream bit after the last sample's code (the start when none)
  Sample previous;           // the last sample (the one given when none)
  std::size_t first_escape;  // index of the first escape code at or after escape_from, or kNoEscape
};

// Decodes up to `wanted` (> 0) samples of `width` bits from the `size` bytes
// at `data`, the first code at stream bit `start_bit`, after the sample
// `previous`. Writes samples[0 .. produced - 1] and nothing else; reads no
// byte outside data[0 .. size - 1].
template <typename Sample>
DELTA_NOINLINE Result<Sample> DecodeBits(int width, Sample previous, std::uint64_t start_bit, Sample* samples,
                                         std::size_t wanted, const std::uint8_t* data, std::size_t size,
                                         std::size_t escape_from = 0) {
  const Input in{data, size};
  Staging<Sample> out(samples, wanted);
  Cursor<Sample> cur{start_bit, previous, escape_from, kNoEscape};
  Stop why = Stop::LongCode;
  while (why == Stop::LongCode) {
    why = Bulk(cur, out, in);
    if (why == Stop::LongCode) {
      why = LongCodes(cur, out, in, width);
      if (why == Stop::ShortCode) why = Stop::LongCode;  // back to bulk
    }
  }
  if (why == Stop::NearEnd || why == Stop::NearCount) why = Tail(cur, out, in, width);
  out.Flush();
  return {why, out.Produced(), cur.pos, cur.prev, cur.first_escape};
}

// Reports a run as the decoder's outcome: state, counters and result.
template <typename Sample, typename Counter>
bool Report(DecoderState<Sample>& state, const Result<Sample>& r, Counter* count, Counter* length, std::size_t size) {
  std::uint64_t resume = 0;  // byte in which the last sample's code ended
  if (r.produced != 0) {
    state.Previous = r.previous;
    state.BitPos = static_cast<std::uint8_t>((r.end_bit - 1) % 8 + 1);
    resume = (r.end_bit - 1) / 8;
  }
  switch (r.stop) {
    case Stop::Completed:
      *length = static_cast<Counter>(size - resume);
      return true;
    case Stop::Exhausted:
      *count = static_cast<Counter>(r.produced);
      *length = 0;
      return true;
    default:  // invalid code
      *count = static_cast<Counter>(r.produced);
      *length = static_cast<Counter>(resume);
      return false;
  }
}

}  // namespace delta::fast

#include "delta/detail/portable_end.h"
