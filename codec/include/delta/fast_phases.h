// The parts the fast stream decoder (delta/fast.h) is built from: a bit
// reader over the data, the outputs samples go to, and the three phases of
// one cursor's decoding (each returns why it stopped, a Stop; NextPhase says
// which phase that leads to):
//   1. Bulk: while a whole 8-byte load fits before the end of the data and
//      enough samples are still wanted, a bit reader is refilled (at least 56
//      real bits) and serves four lookups of 12 bits; each lookup yields up
//      to five short codes (classes 0 to 6) as running sums. A lookup that
//      names a longer code stops the bulk phase.
//   2. Long codes: each code longer than the lookup bits, or escape code, is
//      read from its own 8-byte window (every bit of it real data) until a
//      short code comes back (then bulk again), the data comes near its end,
//      the wanted count is reached or an invalid code is met.
//   3. Tail: the last bytes (or the last few wanted samples) are decoded
//      from a zero-padded copy, four lookups a window load while whole groups
//      are real data and wanted; a code counts only when every bit that
//      decides it is real data (its own length, or W + 5 bits for an invalid
//      code); when the data ends first the call ends exhausted.
// Samples go either to a staging area (Staging: a lookup stores its group of
// samples whole, up to 8 lanes, and the area is copied to the caller's array
// in exact counts, so nothing past the returned count is ever written) or
// straight to a scratch array with room for those lanes (DirectOut).
// No allocation, no exception, no platform call; reads never pass the data.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "delta/decoder_state.h"
#include "delta/delta_code.h"
#include "delta/fast_table.h"

#include "delta/detail/portable.h"

namespace delta::fast {

using detail::Load64;
using detail::ReverseBits32;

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
// Bytes of the data the tail phase copies at a time (zero-padded): the rest
// of the data near its end, or the codes of the last few samples wanted.
constexpr std::size_t kTailCopyBytes = 128;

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
    const unsigned count = Available();
    bits_ |= Load64(next_) << count;
    next_ += (63 - count) >> 3;
    count_ = count | 56;
  }
  // The buffered bits, the next one lowest.
  std::uint64_t Peek() const { return bits_; }
  unsigned Available() const { return static_cast<unsigned>(count_ & 63); }
  void Skip(unsigned n) {
    assert(n <= Available());
    bits_ >>= n;
    count_ -= n;
  }
  // Skips the EntryLength(e) bits of the lookup entry e. The count is always
  // below 64, so only its low six bits are kept exact and e is subtracted
  // whole: one instruction per lookup instead of a mask and a subtraction.
  void SkipEntry(std::uint64_t e) {
    assert(EntryLength(e) <= Available());
    bits_ >>= (e & 63);
    count_ -= e;
  }
  // Stream bit of the next bit not yet skipped.
  std::uint64_t Position() const { return static_cast<std::uint64_t>(next_ - data_) * 8 - Available(); }

 private:
  const std::uint8_t* data_;
  const std::uint8_t* next_;  // next byte not yet taken into the buffer
  std::uint64_t bits_ = 0;
  std::uint64_t count_ = 0;  // valid bits in bits_ (at most 63) in its low six bits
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

// Adds the running sums of entry after entry to Previous. With SSE2,
// Previous stays broadcast in a vector register: the group's fifth lane
// always holds Previous + the entry's total, so it is broadcast again as the
// next Previous without a trip through a general register.
template <typename Sample>
class RunAdder {
 public:
  explicit RunAdder(Sample prev) {
#if DELTA_SSE2
    if constexpr (sizeof(Sample) == 1) vector_prev_ = _mm_set1_epi8(static_cast<char>(prev));
    if constexpr (sizeof(Sample) == 2) vector_prev_ = _mm_set1_epi16(static_cast<short>(prev));
    if constexpr (sizeof(Sample) == 4) vector_prev_ = _mm_set1_epi32(static_cast<int>(prev));
#else
    prev_ = prev;
#endif
  }
  // Writes Previous + the entry's running sums to out[0 .. kGroupLanes - 1]
  // (those past the entry's count are scratch); Previous becomes the last.
  void Put(Sample* out, std::uint64_t e) {
#if DELTA_SSE2
    const __m128i bytes = _mm_set_epi64x(0, static_cast<long long>(EntrySums(e)));
    if constexpr (sizeof(Sample) == 1) {
      const __m128i v = _mm_add_epi8(bytes, vector_prev_);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
      const __m128i high = _mm_shufflehi_epi16(_mm_unpacklo_epi8(v, v), 0);  // lane 4 to lanes 8..15
      vector_prev_ = _mm_unpackhi_epi64(high, high);
    } else if constexpr (sizeof(Sample) == 2) {
      // Each byte lane twice, then shifted down with its sign: 16-bit steps.
      const __m128i v = _mm_add_epi16(_mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8), vector_prev_);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
      const __m128i high = _mm_shufflehi_epi16(v, 0);  // lane 4 to lanes 4..7
      vector_prev_ = _mm_unpackhi_epi64(high, high);
    } else {
      const __m128i twice = _mm_unpacklo_epi8(bytes, bytes);
      const __m128i lo = _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(twice, twice), 24), vector_prev_);
      const __m128i hi = _mm_add_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(twice, twice), 24), vector_prev_);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), hi);
      vector_prev_ = _mm_shuffle_epi32(hi, 0);  // lane 4
    }
#else
    EmitRun(out, prev_, EntrySums(e));
    prev_ = WrapAdd(prev_, EntryTotal(e));
#endif
  }
  Sample Previous() const {
#if DELTA_SSE2
    return static_cast<Sample>(_mm_cvtsi128_si32(vector_prev_));
#else
    return prev_;
#endif
  }

 private:
#if DELTA_SSE2
  __m128i vector_prev_;
#else
  Sample prev_;
#endif
};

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
// The suffix of a code of `length` bits at the start of `bits`: its last
// `suffix_bits` (at most 32) in code order, first bit most significant.
DELTA_INLINE std::uint32_t Suffix(std::uint64_t bits, unsigned length, unsigned suffix_bits) {
  return ReverseBits32(static_cast<std::uint32_t>(bits >> (length - suffix_bits))) >> (32 - suffix_bits);
}
// The sample an escape code at the start of `bits` carries: its W raw bits.
template <typename Sample>
DELTA_INLINE Sample EscapeSample(std::uint64_t bits, int width) {
  using U = std::make_unsigned_t<Sample>;
  const auto w = static_cast<unsigned>(width);
  return static_cast<Sample>(static_cast<U>(Suffix(bits, w + kEscapePrefixBits, w)));
}
// The sample after a code of class id >= 7 and `length` bits at the start of
// `bits`: a sign bit, then id - 1 magnitude bits added to the base value.
template <typename Sample>
DELTA_INLINE Sample ApplyClass(Sample prev, unsigned id, unsigned length, std::uint64_t bits) {
  const std::uint32_t suffix = Suffix(bits, length, id);
  const unsigned magnitude_bits = id - 1;
  const std::uint32_t negative = (suffix >> magnitude_bits) & 1;
  const std::uint32_t step = (std::uint32_t{1} << magnitude_bits) | (suffix & ((std::uint32_t{1} << magnitude_bits) - 1));
  return WrapAdd(prev, (step ^ (0u - negative)) + negative);  // -step when negative
}
// The sample after a valid class code named by the long entry e, at the
// start of `bits`: classes up to kTabledClass (all but the widest steps) by
// one look-up of their suffix as read.
template <typename Sample>
DELTA_INLINE Sample ApplyClassEntry(Sample prev, std::uint64_t e, std::uint64_t bits) {
  if (const unsigned mask = EntrySuffixMask(e); DELTA_LIKELY(mask != 0))
    return WrapAdd(prev, kClassSteps[((static_cast<unsigned>(bits >> EntrySuffixShift(e)) & mask) + mask + 1)]);
  return ApplyClass(prev, EntryLongId(e), EntryLongLength(e), bits);
}

// Samples written straight to a scratch array that has kGroupLanes - 1
// elements of room past `limit`: Staging's interface without the copy.
template <typename Sample>
class DirectOut {
 public:
  // Samples go to samples[produced], samples[produced + 1] ... up to limit.
  DirectOut(Sample* samples, std::size_t produced, std::size_t limit)
      : samples_(samples), produced_(produced), limit_(limit) {}
  Sample* Next() { return samples_ + produced_; }
  std::size_t ChunkRoom() const { return Room(); }
  void Commit(Sample* end) {
    assert(end >= Next() && end <= samples_ + limit_);
    produced_ = static_cast<std::size_t>(end - samples_);
  }
  std::size_t Produced() const { return produced_; }
  std::size_t Room() const { return limit_ - produced_; }
  void MakeRoom() {}
  void PutRun(Sample prev, std::uint64_t sums, unsigned n) {
    EmitRun(samples_ + produced_, prev, sums);
    produced_ += n;
  }
  void Put(Sample s) { samples_[produced_++] = s; }
  const Sample* Samples() const { return samples_; }

 private:
  Sample* samples_;
  std::size_t produced_;
  std::size_t limit_;
};

// Samples on their way to the caller's array: whole groups are stored here
// and copied out in exact counts.
template <typename Sample>
class Staging {
 public:
  Staging(Sample* samples, std::size_t wanted) : samples_(samples), wanted_(wanted) {}
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // Where the next sample goes in the staging area; after MakeRoom, one
  // refill's groups may be written from there on, then Commit(past the last
  // sample that counts).
  Sample* Next() { return area_ + staged_; }
  // Samples that can still be staged with fewer than kStageChunk staged.
  std::size_t ChunkRoom() const { return kStageChunk - 1 - staged_; }
  void Commit(Sample* end) {
    // MakeRoom left fewer than kStageChunk staged; a refill adds at most kBulkRoom.
    assert(end >= Next() && end < area_ + kStageChunk + kBulkRoom);
    staged_ = static_cast<std::size_t>(end - area_);
  }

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
  // Where n more samples (n <= Room()) go in the caller's array, past those
  // staged so far: they count as produced once the caller has written them.
  Sample* Append(std::size_t n) {
    assert(n <= Room());
    Flush();
    Sample* const at = samples_ + done_;
    done_ += n;
    return at;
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

// What one cursor runs next (fast::DecodeBits's phase loop): the phase a
// stop leads to, or Done when the stop is the call's outcome.
enum class Phase { Bulk, LongCodes, Tail, Done };
constexpr Phase NextPhase(Stop why) {
  switch (why) {
    case Stop::LongCode:
      return Phase::LongCodes;
    case Stop::ShortCode:
      return Phase::Bulk;
    case Stop::NearEnd:
    case Stop::NearCount:
      return Phase::Tail;
    default:  // Completed, Exhausted, Invalid
      return Phase::Done;
  }
}

template <typename Sample>
inline void NoteEscape(Cursor<Sample>& cur, unsigned id, std::size_t index) {
  if (id == kEscapeId && index >= cur.escape_from && cur.first_escape == kNoEscape) cur.first_escape = index;
}

// The entries that follow an entry of 10, 11 or 12 bits (nearly every entry
// of a quiet series, about 40 % of a noisy one's), looked up from the same
// window as the entry itself: the next lookup then waits for the entry's
// length only, not for the shift and the load that follow it.
struct Ahead {
  std::uint64_t after10, after11, after12;
};
// Taken where the entry begins, with at least 24 bits buffered.
DELTA_INLINE Ahead LookAhead(const BitReader& reader) {
  assert(reader.Available() >= 2 * kLookupBits);
  const std::uint64_t window = reader.Peek();
  return {kLookup[(window >> 10) & kLookupMask], kLookup[(window >> 11) & kLookupMask],
          kLookup[(window >> 12) & kLookupMask]};
}
// The entry after e, once the reader has skipped e (at least 12 bits left).
DELTA_INLINE std::uint64_t NextEntry(std::uint64_t e, const Ahead& ahead, const BitReader& reader) {
  assert(reader.Available() >= kLookupBits);
  const unsigned length = EntryLength(e);
  if (DELTA_LIKELY(length >= 10)) {
    const std::uint64_t after = length == 12 ? ahead.after12 : ahead.after11;
    return length == 10 ? ahead.after10 : after;
  }
  return kLookup[reader.Peek() & kLookupMask];
}

// Phase 1: short codes, four lookups per refill. Stops at LongCode,
// NearEnd or NearCount.
template <typename Sample, typename Out>
DELTA_INLINE Stop Bulk(Cursor<Sample>& cur, Out& out, const Input& in) {
  if (!in.CanLoadAt(cur.pos)) return Stop::NearEnd;
  BitReader reader(in, cur.pos);
  RunAdder<Sample> runs(cur.prev);
  Stop why = Stop::NearEnd;
  bool long_code = false;
  while (!long_code && reader.CanRefill(in)) {
    if (out.Room() < kBulkRoom) {
      why = Stop::NearCount;
      break;
    }
    out.MakeRoom();
    // Refills go on while the staging position stays at or before `last`:
    // then each starts with at least kBulkRoom samples still wanted and fewer
    // than kStageChunk staged, as if Room and MakeRoom were asked each time.
    Sample* next = out.Next();
    Sample* const last = next + std::min(out.Room() - kBulkRoom, out.ChunkRoom());
    do {
      reader.Refill();
      std::uint64_t e = kLookup[reader.Peek() & kLookupMask];
      DELTA_UNROLL
      for (int i = 0; i < kLookupsPerRefill; ++i) {
        const unsigned n = EntryCount(e);
        if (n == 0) {
          long_code = true;
          break;
        }
        Ahead ahead{};
        if (i + 1 < kLookupsPerRefill) ahead = LookAhead(reader);
        runs.Put(next, e);
        next += n;
        reader.SkipEntry(e);
        if (i + 1 < kLookupsPerRefill) e = NextEntry(e, ahead, reader);
      }
    } while (!long_code && next <= last && reader.CanRefill(in));
    out.Commit(next);
  }
  if (long_code) why = Stop::LongCode;
  cur.pos = reader.Position();
  cur.prev = runs.Previous();
  return why;
}

// A recorder that keeps nothing (see CodeNotes in delta/fast_sync.h).
struct NoRecords {
  void Note(std::uint64_t, std::size_t) {}
  void Escape(std::size_t) {}
};

// One long code (a class code longer than the lookup bits, or the escape
// code) named by the lookup entry e, from `window` (the cursor's next bits):
// its sample goes to `out` and becomes Previous, an escape code is noted (in
// the cursor and in `records`). False at an invalid code, where the cursor is
// left. Shared by LongCodes, the tail phase, the paired mixed loop
// (MixedStep) and the stitching walk (StepTo).
template <typename Sample, typename Out, typename Records>
DELTA_INLINE bool LongStep(Cursor<Sample>& cur, Out& out, std::uint64_t window, std::uint64_t e, int width,
                           Records& records) {
  // ClassifyLong's validity and the code's sample, the escape code's case apart.
  const unsigned id = EntryLongId(e);
  if (id == kEscapeId) {
    NoteEscape(cur, id, out.Produced());
    records.Escape(out.Produced());
    cur.prev = EscapeSample<Sample>(window, width);
    cur.pos += static_cast<unsigned>(EscapeLength(width));
  } else {
    const unsigned length = EntryLongLength(e);
    if (length > static_cast<unsigned>(LongestCode(width)) || length == static_cast<unsigned>(EscapeLength(width)))
      return false;
    cur.prev = ApplyClassEntry(cur.prev, e, window);
    cur.pos += length;
  }
  out.Put(cur.prev);
  return true;
}

// The first code of the short group that lookup entry e names, alone (where
// the whole group would pass the data's end, a target or the wanted count):
// its sample goes to `out` and becomes Previous.
template <typename Sample, typename Out>
DELTA_INLINE void FirstShortStep(Cursor<Sample>& cur, Out& out, std::uint64_t e) {
  cur.prev = WrapAdd(cur.prev, EntryFirstStep(e));
  out.Put(cur.prev);
  cur.pos += EntryFirstLength(e);
}

// Phase 2: long codes (they come in runs: wide steps, escapes), each from
// its own window; `records` notes where each code begins, and which sample
// indexes come from escape codes. Stops at
// ShortCode, NearEnd, Completed or Invalid.
template <typename Sample, typename Out, typename Records = NoRecords>
DELTA_INLINE Stop LongCodes(Cursor<Sample>& cur, Out& out, const Input& in, int width, Records&& records = {}) {
  // A local copy of the cursor: kept in registers across the loop.
  Cursor<Sample> c = cur;
  Stop why;
  for (;;) {
    if (out.Room() == 0) {
      why = Stop::Completed;
      break;
    }
    if (!in.CanLoadAt(c.pos)) {
      why = Stop::NearEnd;
      break;
    }
    const std::uint64_t window = in.Window(c.pos);
    const std::uint64_t e = kLookup[window & kLookupMask];
    if (EntryCount(e) != 0) {
      why = Stop::ShortCode;
      break;
    }
    out.MakeRoom();
    records.Note(c.pos, out.Produced());
    if (!LongStep(c, out, window, e, width, records)) {
      why = Stop::Invalid;
      break;
    }
  }
  cur = c;
  return why;
}

// Phase 3: from a zero-padded copy of the data ahead (kTailCopyBytes at a
// time), a window load serves up to four lookups, as in the bulk phase; a
// group counts whole only when all its bits are real data and all its
// samples are wanted. Otherwise one code is taken exactly: it counts only
// when the bits that decide it are all real (its own length, or W + 5 for an
// invalid code). Stops at Completed, Exhausted or Invalid.
template <typename Sample>
inline Stop Tail(Cursor<Sample>& cur, Staging<Sample>& out, const Input& in, int width) {
  std::uint8_t copy[kTailCopyBytes + 2 * kLoadBytes];
  const std::uint64_t end_bit = in.EndBit();
  NoRecords none;
  for (;;) {
    if (out.Room() == 0) return Stop::Completed;
    if (cur.pos >= end_bit) return Stop::Exhausted;
    // The copy starts at the cursor's byte: the whole rest of the data, or
    // kTailCopyBytes of it (then it is copied again further on once a code
    // would pass its end: a code always fits in a full copy).
    const std::size_t base = static_cast<std::size_t>(cur.pos >> 3);
    const std::size_t taken = std::min(in.size - base, kTailCopyBytes);
    std::memcpy(copy, in.data + base, taken);
    std::memset(copy + taken, 0, 2 * kLoadBytes);
    const std::uint64_t copy_end = (std::uint64_t{base} + taken) * 8;  // the stream bit past the copied data
    // What a code that passes copy_end means: the data ends inside it, or
    // (NearEnd) only the copy does, and the loop copies again from the cursor.
    const Stop past_copy = copy_end == end_bit ? Stop::Exhausted : Stop::NearEnd;
    Cursor<Sample> c = cur;  // a local copy: kept in registers across the loop
    Stop why = Stop::NearEnd;
    while (c.pos < copy_end) {
      std::size_t room = out.Room();
      if (room == 0) break;
      out.MakeRoom();
      const std::uint64_t bits = Load64(copy + (static_cast<std::size_t>(c.pos >> 3) - base)) >> (c.pos & 7);
      // Groups go through a local pointer: stores of 8-bit samples may alias
      // anything, so the staging area's own counters stay out of the loop.
      Sample* const first = out.Next();
      Sample* next = first;
      unsigned used = 0;
      DELTA_UNROLL
      for (int i = 0; i < kLookupsPerRefill; ++i) {
        const std::uint64_t e = kLookup[(bits >> used) & kLookupMask];
        const unsigned n = EntryCount(e);
        if (n == 0 || n > room || c.pos + used + EntryLength(e) > copy_end) break;
        EmitRun(next, c.prev, EntrySums(e));
        c.prev = WrapAdd(c.prev, EntryTotal(e));
        next += n;
        used += EntryLength(e);
        room -= n;
      }
      if (next != first) {
        out.Commit(next);
        c.pos += used;
        continue;
      }
      // One code exactly: the first of a group that does not count whole, or a long code.
      const std::uint64_t avail = copy_end - c.pos;
      const std::uint64_t e = kLookup[bits & kLookupMask];
      if (EntryCount(e) != 0) {
        if (EntryFirstLength(e) > avail) {
          why = past_copy;
          break;
        }
        FirstShortStep(c, out, e);
        continue;
      }
      if (ClassifyLong(e, width).decided > avail) {
        why = past_copy;
        break;
      }
      if (!LongStep(c, out, bits, e, width, none)) {
        why = Stop::Invalid;
        break;
      }
    }
    cur = c;
    if (why != Stop::NearEnd) return why;
  }
}

}  // namespace delta::fast

#include "delta/detail/portable_end.h"
