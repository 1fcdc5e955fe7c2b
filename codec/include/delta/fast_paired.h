// Two cursors in one call: a long call runs two independent chains of table
// lookups side by side, so that the processor works on one while the other
// waits for its lookup.
//
// The data ahead of the true cursor (A) is cut into two segments of S bytes.
// A decodes the first, as a single cursor would. A second cursor (B)
// starts at the first bit of the second segment as if a code began there,
// with Previous 0, and decodes it into a buffer on the stack: the code
// synchronises itself, so B soon runs on the true code boundaries. B notes
// where its first codes begin (at each refill and each long code). Both
// cursors run in one loop, a refill and four lookups each per round, while
// both read short codes; while either reads long codes, both take a step
// each per round from their own windows (a long code, or a run of up to four
// short groups and the long code that ends it).
//
// Stitching: from where A stopped (at most a window before the second
// segment), true codes are decoded one at a time until A stands where B
// noted a code. From there B's samples are exact once rebased: A's Previous
// minus B's sample before that point is added to each, up to B's first
// escape code from there on (escape codes carry absolute values). If A passes
// all of B's notes without a match, B's work is dropped and A goes on alone
// from where it stands. A B that meets an invalid code before it has produced
// much starts again one bit further on. The notes, the walk to them and the
// rebase are delta/fast_sync.h's, shared with the threaded decoder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "delta/fast_phases.h"
#include "delta/fast_sync.h"

#include "delta/detail/portable.h"

namespace delta::fast {

// Bytes of each of the two segments a pair decodes.
constexpr std::size_t kSegmentBytes = 1024;
// Segments shorter than this are not worth a second cursor.
constexpr std::size_t kMinSegmentBytes = 128;
// Samples B's buffer holds: every code of a segment (2 bits at least), one
// refill's groups more, and the lanes a group store writes past them.
constexpr std::size_t kPairBufferSamples = 4 * kSegmentBytes + kBulkRoom + kGroupLanes;
// Room the call must keep beyond the 8 S samples the two segments can give.
constexpr std::size_t kPairRoomMargin = 64;
// Rounds in a row of short codes on both sides after which the mixed loop
// hands back to the bulk loop.
constexpr unsigned kShortRoundsToBulk = 8;
// How B synchronises: the code starts it notes (synchronisation is found
// within a few hundred bits almost always, and each note is at least one code
// further on); it starts again after an invalid code at most 8 times, and
// only while it has produced fewer than 64 samples.
constexpr SyncLimits kPairSync{32, 8, 64, ~std::uint64_t{0}};

// How a call pairs its cursors. Tests make segments tiny so that every way
// of stitching is taken; segment_bytes 0 turns pairing off.
struct Pairing {
  std::size_t segment_bytes = kSegmentBytes;  // at most kSegmentBytes
  std::size_t min_segment_bytes = kMinSegmentBytes;
};

// Where B's first codes begin (at each refill and each long code), and its
// escape codes.
using PairNotes = CodeNotes<kPairSync.notes>;

// Which cursor stopped a paired loop, and why: a long code (xLong), the end
// of its data or room (xNear), an invalid code (xInvalid); or both cursors
// read short codes again (Short).
enum class Blocked { ALong, ANear, AInvalid, BLong, BNear, BInvalid, Short };

// Short codes on both cursors at once, a refill and four lookups each per
// round. Stops as soon as one cursor meets a long code (xLong), or cannot
// refill or has fewer than kBulkRoom samples of room left (xNear).
template <typename Sample>
DELTA_INLINE Blocked PairedBulk(Cursor<Sample>& a, Staging<Sample>& out_a, const Input& in_a, Cursor<Sample>& b,
                                DirectOut<Sample>& out_b, const Input& in_b, PairNotes& notes) {
  if (!in_a.CanLoadAt(a.pos) || out_a.Room() < kBulkRoom) return Blocked::ANear;
  if (!in_b.CanLoadAt(b.pos) || out_b.Room() < kBulkRoom) return Blocked::BNear;
  out_a.MakeRoom();
  BitReader reader_a(in_a, a.pos);
  BitReader reader_b(in_b, b.pos);
  RunAdder<Sample> runs_a(a.prev);
  RunAdder<Sample> runs_b(b.prev);
  Sample* next_a = out_a.Next();
  Sample* next_b = out_b.Next();
  Sample* last_a = next_a + std::min(out_a.Room() - kBulkRoom, out_a.ChunkRoom());
  Sample* const last_b = next_b + (out_b.Room() - kBulkRoom);
  Blocked who;
  for (;;) {
    if (next_a > last_a) {
      // A's staging area is full, or its room is near the end.
      out_a.Commit(next_a);
      if (out_a.Room() < kBulkRoom) {
        who = Blocked::ANear;
        break;
      }
      out_a.MakeRoom();
      next_a = out_a.Next();
      last_a = next_a + std::min(out_a.Room() - kBulkRoom, out_a.ChunkRoom());
    }
    if (!reader_a.CanRefill(in_a)) {
      who = Blocked::ANear;
      break;
    }
    if (!reader_b.CanRefill(in_b) || next_b > last_b) {
      who = Blocked::BNear;
      break;
    }
    if (!notes.Full()) notes.Note(reader_b.Position(), static_cast<std::size_t>(next_b - out_b.Samples()));
    reader_a.Refill();
    reader_b.Refill();
    bool long_code = false;
    // Clang's unroller gives up on this loop (and says so): it is left to
    // its own choice there.
    DELTA_UNROLL_GCC
    for (int i = 0; i < kLookupsPerRefill; ++i) {
      const std::uint64_t ea = kLookup[reader_a.Peek() & kLookupMask];
      const std::uint64_t eb = kLookup[reader_b.Peek() & kLookupMask];
      if (DELTA_UNLIKELY(EntryCount(ea) == 0 || EntryCount(eb) == 0)) {
        long_code = true;
        break;
      }
      runs_a.Put(next_a, ea);
      next_a += EntryCount(ea);
      reader_a.SkipEntry(ea);
      runs_b.Put(next_b, eb);
      next_b += EntryCount(eb);
      reader_b.SkipEntry(eb);
    }
    if (long_code) {
      who = EntryCount(kLookup[reader_a.Peek() & kLookupMask]) == 0 ? Blocked::ALong : Blocked::BLong;
      break;
    }
  }
  out_a.Commit(next_a);
  out_b.Commit(next_b);
  a.pos = reader_a.Position();
  a.prev = runs_a.Previous();
  b.pos = reader_b.Position();
  b.prev = runs_b.Previous();
  return who;
}

// One step of a cursor in the mixed loop below, from `window` (its next
// bits, read at its position in `in`): a run of up to four short groups, the
// first named by lookup entry e, and the long code that ends the run when the
// run ends sooner; or one long code. At most kBulkRoom samples. False at an
// invalid code, where the cursor is left.
template <typename Sample, typename Out, typename Records>
DELTA_INLINE bool MixedStep(Cursor<Sample>& cur, Out& out, const Input& in, std::uint64_t window, std::uint64_t e,
                            int width, Records& records) {
  records.Note(cur.pos, out.Produced());
  if (EntryCount(e) != 0) {
    // While one cursor reads long codes, the other is most often in a quiet
    // stretch: its short groups go on here as in the bulk loop, four
    // lookups from the one window (48 of its 57 real bits), not one a round.
    Sample* next = out.Next();
    Sample prev = cur.prev;
    unsigned used = 0;
    DELTA_UNROLL
    for (int i = 0; i < kLookupsPerRefill; ++i) {
      EmitRun(next, prev, EntrySums(e));
      next += EntryCount(e);
      prev = WrapAdd(prev, EntryTotal(e));
      used += EntryLength(e);
      if (i + 1 == kLookupsPerRefill) break;
      e = kLookup[(window >> used) & kLookupMask];
      if (EntryCount(e) == 0) break;
    }
    out.Commit(next);
    cur.prev = prev;
    cur.pos += used;
    // A long code ended the run (after at most three groups): it is read
    // here from its own window, so that the next round does not test its
    // entry once more. Where that window would pass the data, the next
    // round stops the loop.
    if (EntryCount(e) != 0 || !in.CanLoadAt(cur.pos)) return true;
    window = in.Window(cur.pos);
    records.Note(cur.pos, out.Produced());
  }
  return LongStep(cur, out, window, e, width, records);
}

// Both cursors a step each per round, from their own windows, while at
// least one of them reads long codes: long codes take one window load each,
// so runs of them on either side overlap with the other side's work, and a
// side that reads short codes meanwhile takes up to four groups a step.
// Stops when both read short codes again (Short), or as PairedBulk does, or
// at an invalid code.
template <typename Sample>
DELTA_INLINE Blocked PairedMixed(Cursor<Sample>& a, Staging<Sample>& out_a, const Input& in_a, Cursor<Sample>& b,
                                 DirectOut<Sample>& out_b, const Input& in_b, PairNotes& notes, int width) {
  NoRecords none;
  unsigned short_rounds = 0;  // rounds in a row where both read short codes
  for (;;) {
    // Room for one step of each: up to kBulkRoom samples.
    if (!in_a.CanLoadAt(a.pos) || out_a.Room() < kBulkRoom) return Blocked::ANear;
    if (!in_b.CanLoadAt(b.pos) || out_b.Room() < kBulkRoom) return Blocked::BNear;
    const std::uint64_t window_a = in_a.Window(a.pos);
    const std::uint64_t window_b = in_b.Window(b.pos);
    const std::uint64_t ea = kLookup[window_a & kLookupMask];
    const std::uint64_t eb = kLookup[window_b & kLookupMask];
    // Back to the bulk loop only once short codes have lasted a few rounds:
    // where short and long codes alternate, this loop costs less than
    // switching between the two.
    if (EntryCount(ea) != 0 && EntryCount(eb) != 0) {
      if (++short_rounds == kShortRoundsToBulk) return Blocked::Short;
    } else {
      short_rounds = 0;
    }
    out_a.MakeRoom();
    if (!MixedStep(a, out_a, in_a, window_a, ea, width, none)) return Blocked::AInvalid;
    if (!MixedStep(b, out_b, in_b, window_b, eb, width, notes)) return Blocked::BInvalid;
  }
}

// One cursor alone, bulk and long codes, until the data or the room comes
// near its end (NearEnd, NearCount, Completed) or an invalid code (Invalid);
// `records` notes its long codes.
template <typename Sample, typename Out, typename Records = NoRecords>
DELTA_INLINE Stop RunAlone(Cursor<Sample>& cur, Out& out, const Input& in, int width, Records&& records = {}) {
  for (;;) {
    Stop why = Bulk(cur, out, in);
    if (why != Stop::LongCode) return why;
    why = LongCodes(cur, out, in, width, records);
    if (why != Stop::ShortCode) return why;
  }
}

// True codes one at a time (or a lookup's whole group while it ends at or
// before `target`) until the cursor stands at `target` or past it
// (ShortCode). Stops early at Completed, Invalid, or NearEnd when a window
// no longer fits in the data.
template <typename Sample>
inline Stop StepTo(Cursor<Sample>& cur, Staging<Sample>& out, const Input& in, int width, std::uint64_t target) {
  NoRecords none;
  while (cur.pos < target) {
    if (out.Room() == 0) return Stop::Completed;
    if (!in.CanLoadAt(cur.pos)) return Stop::NearEnd;
    out.MakeRoom();
    const std::uint64_t bits = in.Window(cur.pos);
    const std::uint64_t e = kLookup[bits & kLookupMask];
    if (const unsigned n = EntryCount(e); n != 0) {
      if (n <= out.Room() && cur.pos + EntryLength(e) <= target) {
        out.PutRun(cur.prev, EntrySums(e), n);
        cur.prev = WrapAdd(cur.prev, EntryTotal(e));
        cur.pos += EntryLength(e);
      } else {
        FirstShortStep(cur, out, e);
      }
      continue;
    }
    if (!LongStep(cur, out, bits, e, width, none)) return Stop::Invalid;
  }
  return Stop::ShortCode;
}

// Brings A to one of B's notes and takes B's samples from there on.
// Returns ShortCode when A should go on (with or without B's samples),
// Completed or Invalid when the call ends.
template <typename Sample>
Stop Stitch(Cursor<Sample>& a, Staging<Sample>& out, const Input& in, int width, const Cursor<Sample>& b,
            const DirectOut<Sample>& out_b, const PairNotes& notes) {
  std::size_t k = 0;
  Stop why = Stop::ShortCode;
  const Join join = WalkToNote(
      notes, k, [&] { return a.pos; },
      [&](std::uint64_t target) {
        why = StepTo(a, out, in, width, target);
        return why == Stop::ShortCode;
      });
  if (join == Join::Missed) return Stop::ShortCode;  // never synchronised
  if (join == Join::Stopped) return why == Stop::NearEnd ? Stop::ShortCode : why;
  const std::size_t from = notes.produced[k];
  if (out_b.Produced() - from > out.Room()) return Stop::ShortCode;
  const Rebase<Sample> rebase = RebaseFrom(out_b.Samples(), from, out_b.Produced(), notes.FirstEscapeFrom(from), a.prev);
  if (rebase.rebased < rebase.total) {
    // The escape's index for A: kept only when A notes no earlier one that it
    // would have to report instead.
    const std::size_t index = out.Produced() + rebase.rebased;
    if (a.first_escape == kNoEscape && index < a.escape_from) return Stop::ShortCode;
    NoteEscape(a, kEscapeId, index);
  }
  rebase.Place(out.Append(rebase.total));
  if (rebase.total != 0) a.prev = rebase.Last();
  a.pos = b.pos;
  return Stop::ShortCode;
}

// One pair of segments of s bytes each from A's byte on. Returns ShortCode
// when A should go on, Completed or Invalid when the call ends.
template <typename Sample>
DELTA_INLINE Stop PairSegments(Cursor<Sample>& a, Staging<Sample>& out, const Input& in, int width, std::size_t s,
                               Sample* buffer) {
  const std::size_t second = static_cast<std::size_t>(a.pos >> 3) + s;
  // A's view ends where its windows would reach the second segment; B's where
  // they would pass it.
  const Input in_a{in.data, second + 1};
  const Input in_b{in.data, second + s + 1};
  const DirectOut<Sample> empty_b(buffer, 0, kPairBufferSamples - kGroupLanes);
  DirectOut<Sample> out_b = empty_b;
  Cursor<Sample> b{std::uint64_t{second} * 8, Sample{0}, 0, kNoEscape};
  PairNotes notes;
  unsigned restarts = 0;
  bool a_open = true;
  bool b_open = true;
  while (a_open && b_open) {
    Blocked who = PairedBulk(a, out, in_a, b, out_b, in_b, notes);
    if (who == Blocked::ALong || who == Blocked::BLong) who = PairedMixed(a, out, in_a, b, out_b, in_b, notes, width);
    switch (who) {
      case Blocked::AInvalid:
        return Stop::Invalid;
      case Blocked::ANear:
        a_open = false;
        break;
      case Blocked::BInvalid:
        if (kPairSync.MayRestart(restarts, out_b.Produced(), std::uint64_t{second} * 8, b.pos + 1)) {
          ++restarts;
          b = {b.pos + 1, Sample{0}, 0, kNoEscape};
          out_b = empty_b;
          notes.Clear();
        } else {
          b_open = false;
        }
        break;
      case Blocked::BNear:
        b_open = false;
        break;
      default:  // both read short codes again
        break;
    }
  }
  if (a_open && RunAlone(a, out, in_a, width) == Stop::Invalid) return Stop::Invalid;
  if (b_open) RunAlone(b, out_b, in_b, width, notes);
  return Stitch(a, out, in, width, b, out_b, notes);
}

// Bytes of each segment of the next pair from bit `pos` on, with `room`
// samples still wanted; below the pairing's least, one cursor goes on.
inline std::size_t SegmentBytes(std::uint64_t pos, std::size_t room, const Input& in, const Pairing& pairing) {
  const std::uint64_t byte = pos >> 3;
  if (byte + kLoadBytes >= in.size || room <= kPairRoomMargin) return 0;
  const std::size_t s = std::min({pairing.segment_bytes, kSegmentBytes,
                                  static_cast<std::size_t>(in.size - byte - kLoadBytes) / 2,
                                  (room - kPairRoomMargin) / 8});
  return s < std::max<std::size_t>(pairing.min_segment_bytes, 1) ? 0 : s;
}

// Decodes pair after pair while the data and the room hold two segments of
// at least pairing.min_segment_bytes. Returns ShortCode when the rest is for
// one cursor, Completed or Invalid when the call ends.
template <typename Sample>
DELTA_NOINLINE Stop Paired(Cursor<Sample>& a, Staging<Sample>& out, const Input& in, int width,
                           const Pairing& pairing) {
  Sample buffer[kPairBufferSamples];
  for (;;) {
    const std::size_t s = SegmentBytes(a.pos, out.Room(), in, pairing);
    if (s == 0) return Stop::ShortCode;
    const std::uint64_t before = a.pos;
    const Stop why = PairSegments(a, out, in, width, s, buffer);
    // Segments too short for a window load leave A where it was: one cursor then.
    if (why != Stop::ShortCode || a.pos == before) return why;
  }
}

}  // namespace delta::fast

#include "delta/detail/portable_end.h"
