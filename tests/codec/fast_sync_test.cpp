// The synchronisation module on its own (delta/fast_sync.h): what CodeNotes
// keep, how WalkToNote ends (found, missed, stopped), that RebaseFrom and
// Place turn samples decoded from Previous 0 into the true ones up to the
// first escape code and copy the rest, and the limits of SyncLimits.
// The paired and threaded decoders use these; here each contract is checked
// against a small model of a decoding instead of through a whole decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "delta/fast_sync.h"

namespace {

using delta::fast::CodeNotes;
using delta::fast::Join;
using delta::fast::kNoEscape;
using delta::fast::SyncLimits;

// ---------------------------------------------------------------- CodeNotes

// Notes taken as a decoding takes them: the start of the first code, then
// for each code its escape (if it is one) and the start of the next code.
struct NotedCode {
  std::uint64_t length;
  bool escape;
};
template <std::size_t Capacity>
void Record(CodeNotes<Capacity>& notes, std::uint64_t start, const std::vector<NotedCode>& codes) {
  notes.Note(start, 0);
  std::size_t index = 0;
  for (const NotedCode& c : codes) {
    if (c.escape) notes.Escape(index);
    start += c.length;
    notes.Note(start, ++index);
  }
}

TEST(CodeNotes, KeepTheFirstStartsAndTheEscapesUpToTheFirstPastThem) {
  CodeNotes<3> notes;
  EXPECT_FALSE(notes.Full());
  // Codes 0, 3, 4 and 6 are escapes; only three starts fit, so the escapes
  // kept are 0 and 3 (the first one after the last note); the rest are not
  // written anywhere.
  Record(notes, 100, {{12, true}, {2, false}, {3, false}, {12, true}, {12, true}, {2, false}, {12, true}});
  ASSERT_TRUE(notes.Full());
  ASSERT_EQ(notes.count, 3u);
  EXPECT_EQ(notes.pos[0], 100u);
  EXPECT_EQ(notes.pos[1], 112u);
  EXPECT_EQ(notes.pos[2], 114u);
  EXPECT_EQ(notes.produced[0], 0u);
  EXPECT_EQ(notes.produced[1], 1u);
  EXPECT_EQ(notes.produced[2], 2u);
  ASSERT_EQ(notes.escape_count, 2u);
  EXPECT_EQ(notes.escapes[0], 0u);
  EXPECT_EQ(notes.escapes[1], 3u);
  // From each note: the first escape at or after its sample.
  EXPECT_EQ(notes.FirstEscapeFrom(0), 0u);
  EXPECT_EQ(notes.FirstEscapeFrom(1), 3u);
  EXPECT_EQ(notes.FirstEscapeFrom(2), 3u);

  // Cleared, the notes start over: empty, no escape, escapes noted again.
  notes.Clear();
  EXPECT_FALSE(notes.Full());
  EXPECT_EQ(notes.count, 0u);
  EXPECT_EQ(notes.FirstEscapeFrom(0), kNoEscape);
  Record(notes, 7, {{2, false}, {12, true}});
  EXPECT_EQ(notes.count, 3u);
  EXPECT_EQ(notes.pos[2], 7u + 2u + 12u);
  EXPECT_EQ(notes.FirstEscapeFrom(0), 1u);
  EXPECT_EQ(notes.FirstEscapeFrom(2), kNoEscape);
}

TEST(CodeNotes, WithRoomLeftEveryEscapeIsKept) {
  CodeNotes<8> notes;
  Record(notes, 0, {{3, false}, {12, true}, {3, false}, {12, true}});
  EXPECT_FALSE(notes.Full());
  EXPECT_EQ(notes.count, 5u);
  EXPECT_EQ(notes.FirstEscapeFrom(0), 1u);
  EXPECT_EQ(notes.FirstEscapeFrom(2), 3u);
  EXPECT_EQ(notes.FirstEscapeFrom(4), kNoEscape);

  CodeNotes<2> plain;
  Record(plain, 0, {{3, false}, {2, false}, {5, false}});
  EXPECT_TRUE(plain.Full());
  EXPECT_EQ(plain.FirstEscapeFrom(0), kNoEscape);
}

// --------------------------------------------------------------- WalkToNote

// The true decoding as a list of its code starts: a step decodes `stride`
// codes (so it may pass the target), and gives up once `budget` steps are
// spent or the codes run out.
struct WalkCase {
  const char* name;
  std::vector<std::uint64_t> notes;  // noted code starts, ascending
  std::vector<std::uint64_t> starts;  // the true decoding's code starts, from where it stands
  std::size_t k;                      // first note searched
  std::size_t stride;                 // codes per step
  std::size_t budget;                 // steps allowed
  Join join;
  std::size_t k_after;
  std::vector<std::uint64_t> targets;  // the targets the steps were given
};

TEST(WalkToNote, FoundMissedOrStopped) {
  const WalkCase cases[] = {
      {"already on the first note", {12, 20, 31}, {12, 15, 20}, 0, 1, 99, Join::Found, 0, {}},
      {"passes the first note, joins at the second",
       {12, 20, 31},
       {0, 5, 13, 20, 24},
       0,
       1,
       99,
       Join::Found,
       1,
       {12, 12, 20}},
      {"steps of several codes pass notes",
       {12, 20, 31},
       {0, 9, 15, 20, 25, 28, 31},
       0,
       2,
       99,
       Join::Found,
       2,
       {12, 20, 31}},
      {"searched from a later note: an earlier one it stands on does not count",
       {12, 20, 31},
       {20, 26, 31},
       2,
       1,
       99,
       Join::Found,
       2,
       {31, 31}},
      {"passes every note", {12, 20, 31}, {0, 7, 14, 22, 33, 41}, 0, 1, 99, Join::Missed, 3, {12, 12, 20, 31}},
      {"no notes at all", {}, {0, 7}, 0, 1, 99, Join::Missed, 0, {}},
      {"the step refuses", {12, 20, 31}, {0, 5, 13, 20}, 0, 1, 2, Join::Stopped, 1, {12, 12, 20}},
      {"the codes run out before a note", {12, 20, 31}, {0, 5, 13}, 0, 1, 99, Join::Stopped, 1, {12, 12, 20}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    CodeNotes<4> notes;
    for (std::size_t i = 0; i < c.notes.size(); ++i) notes.Note(c.notes[i], i);
    std::size_t at = 0;  // index into c.starts
    std::size_t steps = 0;
    std::vector<std::uint64_t> targets;
    std::size_t k = c.k;
    const Join join = delta::fast::WalkToNote(
        notes, k, [&] { return c.starts[at]; },
        [&](std::uint64_t target) {
          targets.push_back(target);
          if (steps == c.budget || at + c.stride >= c.starts.size()) return false;
          ++steps;
          at += c.stride;
          return true;
        });
    EXPECT_EQ(join, c.join);
    EXPECT_EQ(k, c.k_after);
    EXPECT_EQ(targets, c.targets);
    if (join == Join::Found) {
      EXPECT_EQ(c.starts[at], notes.pos[k]);
    }
    if (join == Join::Missed && notes.count != 0) {
      EXPECT_GT(c.starts[at], notes.pos[notes.count - 1]);
    }
  }
}

// ------------------------------------------------------ RebaseFrom and Place

// A code of the model decoding: a step added to Previous, or an escape code
// carrying its sample whole.
struct ModelCode {
  bool escape;
  std::int64_t value;
};
ModelCode Step(std::int64_t step) { return {false, step}; }
ModelCode Escape(std::int64_t sample) { return {true, sample}; }

template <typename Sample>
Sample Wrapped(std::int64_t v) {
  using U = std::make_unsigned_t<Sample>;
  return static_cast<Sample>(static_cast<U>(static_cast<std::uint64_t>(v)));
}

// The samples the codes give after `previous`, wrapping around in the width.
template <typename Sample>
std::vector<Sample> Decode(const std::vector<ModelCode>& codes, Sample previous) {
  using U = std::make_unsigned_t<Sample>;
  std::vector<Sample> out;
  for (const ModelCode& c : codes) {
    previous = c.escape ? Wrapped<Sample>(c.value)
                        : static_cast<Sample>(static_cast<U>(static_cast<U>(previous) + Wrapped<U>(c.value)));
    out.push_back(previous);
  }
  return out;
}

template <typename Sample>
class Rebasing : public ::testing::Test {};
using SampleTypes = ::testing::Types<std::uint8_t, std::int16_t, std::int32_t>;
TYPED_TEST_SUITE(Rebasing, SampleTypes);

// A decoding that started mid-stream from Previous 0 is rebased from one of
// its notes once the true Previous there is known: placed, it must equal the
// true decoding from that note on, whatever the escapes and the wrap-around.
TYPED_TEST(Rebasing, PlacedSamplesAreTheTrueOnes) {
  using Sample = TypeParam;
  const std::int64_t top = std::numeric_limits<Sample>::max();
  // Long runs, so that the vector lanes and the scalar rest both take part.
  std::vector<ModelCode> steady, escape_in_middle, escapes_around;
  for (int i = 0; i < 45; ++i) steady.push_back(Step(i % 2 == 0 ? 7 : -3));
  escape_in_middle = steady;
  escape_in_middle[29] = Escape(top - 1);
  escapes_around = steady;
  escapes_around[2] = Escape(5);
  escapes_around[40] = Escape(-2);
  struct Case {
    const char* name;
    std::vector<ModelCode> codes;
    std::int64_t previous;  // the true Previous before the first code
    std::size_t from;       // the note's sample index
    std::size_t produced;   // samples the speculative decoding produced
  };
  const Case cases[] = {
      {"no escape, from the first sample", steady, 1000, 0, 45},
      {"no escape, from a later note", steady, -77, 9, 45},
      {"wrap-around past the unsigned top", {Step(1), Step(2), Step(3), Step(100), Step(-1)}, -2, 0, 5},
      {"wrap-around past the signed top", {Step(1), Step(2), Step(3), Step(100), Step(-1)}, top - 2, 0, 5},
      {"wrap-around from a later note", steady, top - 20, 4, 45},
      {"escape in the middle: rebased up to it, copied after", escape_in_middle, 12345, 0, 45},
      {"escape in the middle, from a later note", escape_in_middle, top, 17, 45},
      {"escape before the note does not matter", escapes_around, 300, 3, 38},
      {"first escape right after the samples produced", escapes_around, 300, 3, 40},
      {"escape at the note: all copied", escapes_around, 300, 40, 45},
      {"from the last sample produced", steady, 9, 44, 45},
      {"nothing after the note", steady, 9, 45, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sample previous = Wrapped<Sample>(c.previous);
    const std::vector<Sample> speculative = Decode<Sample>(c.codes, Sample{0});
    const std::vector<Sample> truth = Decode<Sample>(c.codes, previous);
    std::size_t first_escape = kNoEscape;
    for (std::size_t i = c.from; i < c.codes.size(); ++i)
      if (c.codes[i].escape) {
        first_escape = i;
        break;
      }
    const Sample true_before = c.from == 0 ? previous : truth[c.from - 1];

    const auto rebase = delta::fast::RebaseFrom(speculative.data(), c.from, c.produced, first_escape, true_before);
    const std::size_t total = c.produced - c.from;
    EXPECT_EQ(rebase.total, total);
    EXPECT_EQ(rebase.rebased, std::min(first_escape, c.produced) - c.from);

    const Sample sentinel = Wrapped<Sample>(0x5A5A5A5A);
    std::vector<Sample> out(total + 20, sentinel);
    rebase.Place(out.data());
    for (std::size_t i = 0; i < total; ++i) ASSERT_EQ(out[i], truth[c.from + i]) << "sample " << c.from + i;
    for (std::size_t i = total; i < out.size(); ++i) ASSERT_EQ(out[i], sentinel) << "written past the samples";
    if (total != 0) {
      EXPECT_EQ(rebase.Last(), truth[c.produced - 1]);
    }
  }
}

// PlaceRebased at every split between the rebased part and the copied part,
// over lengths around the vector width: each sample gets the delta (wrapping)
// or is copied, and nothing past n is written.
TYPED_TEST(Rebasing, PlaceRebasedAtEverySplit) {
  using Sample = TypeParam;
  using U = std::make_unsigned_t<Sample>;
  const U delta = static_cast<U>(std::numeric_limits<U>::max() - 2);  // -3, wrapping
  std::vector<Sample> in(40);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = Wrapped<Sample>(static_cast<std::int64_t>(i) * 37 - 5);
  for (std::size_t n : {0u, 1u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 33u, 40u}) {
    for (std::size_t rebased = 0; rebased <= n; ++rebased) {
      std::vector<Sample> out(n + 18, Sample{42});
      delta::fast::PlaceRebased(out.data(), in.data(), n, rebased, delta);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const Sample expected = i >= n ? Sample{42}
                                : i < rebased ? static_cast<Sample>(static_cast<U>(static_cast<U>(in[i]) + delta))
                                              : in[i];
        ASSERT_EQ(out[i], expected) << "n " << n << " rebased " << rebased << " sample " << i;
      }
    }
  }
}

// -------------------------------------------------------------- SyncLimits

TEST(SyncLimits, MayRestartOnlyWithinEveryLimit) {
  constexpr SyncLimits limits{16, 3, 64, 100};
  constexpr std::uint64_t first = std::uint64_t{1} << 40;  // far past 32 bits: only the distance counts
  struct Case {
    const char* name;
    unsigned restarts_done;
    std::size_t produced;
    std::uint64_t next;
    bool may;
  };
  const Case cases[] = {
      {"nothing spent", 0, 0, first + 1, true},
      {"last restart allowed", 2, 0, first + 1, true},
      {"restarts spent", 3, 0, first + 1, false},
      {"just under the samples", 0, 63, first + 1, true},
      {"samples reached", 0, 64, first + 1, false},
      {"just under the bit distance", 0, 0, first + 99, true},
      {"bit distance reached", 0, 0, first + 100, false},
      {"every limit at its last allowed value", 2, 63, first + 99, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(limits.MayRestart(c.restarts_done, c.produced, first, c.next), c.may) << c.name;

  // A limit that is not wanted is set out of reach.
  constexpr SyncLimits no_bit_limit{16, 3, 64, ~std::uint64_t{0}};
  EXPECT_TRUE(no_bit_limit.MayRestart(0, 0, 5, std::uint64_t{1} << 62));
  constexpr SyncLimits never{16, 0, 64, 100};
  EXPECT_FALSE(never.MayRestart(0, 0, first, first + 1));
}

}  // namespace
