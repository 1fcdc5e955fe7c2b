// Lookup table of the fast stream decoder.
//
// The table is indexed by the next 12 bits of the stream, taken in stream
// order (bit i of the index is the i-th bit to be read). Each entry tells what
// those bits begin with:
//   - up to five complete short codes (classes 0 to 6, 2 to 11 bits each):
//     their total length, their number, the length of the first one, and the
//     running sums of their steps (so the samples are Previous + sum[i]);
//   - or, when the first code is longer than 12 bits or is the escape code,
//     which class (or the escape code) its prefix names, for the slow path.
// Classes 0 to 6 are recognised at every width from 8 to 32 (their lengths
// are at most 11, below W + 4), so one table serves every width.
//
// Entry layout (64 bits):
//   bits  0..5   total length in bits of the short codes (0 for a long code)
//   bits  8..15  number of short codes n (0 for a long code), a whole byte
//   bits 16..19  length of the first short code
//   bits 24..63  running sums after codes 1..5 (signed 8-bit each); those
//                past the n-th repeat the total, so the top byte is the sum
//                of all n steps
//   for a long code, bits 24..28 hold its class, or kEscapeId for the escape,
//   and bits 32..37 the class's code length (0 for the escape code, whose
//   length depends on the width); for classes 7 to kTabledClass, bits 40..45
//   hold the code length minus the class (where its suffix starts) and bits
//   48..58 the mask 2^class - 1 of its suffix (0 for wider classes).
// Within 12 bits the running sums never leave -63..63, so 8 bits hold them.
//
// A second table, kClassSteps, gives the step of a class 7 to kTabledClass
// code from its suffix bits as they are read (sign bit first).
//
// Constant data with internal linkage (namespace-scope constexpr, not
// inline): a shared object that embeds the decoder exports no symbol for it.
#pragma once

#include <array>
#include <cstdint>

#include "delta/delta_code.h"

namespace delta::fast {

constexpr int kLookupBits = 12;
constexpr unsigned kLookupMask = (1u << kLookupBits) - 1;
constexpr int kMaxRun = 5;        // short codes in one entry, at most
constexpr int kShortClasses = 7;  // classes 0..6 fit in the lookup bits
constexpr unsigned kEscapeId = 24;

constexpr unsigned EntryLength(std::uint64_t e) { return static_cast<unsigned>(e & 63); }
constexpr unsigned EntryCount(std::uint64_t e) { return static_cast<unsigned>((e >> 8) & 255); }
constexpr unsigned EntryFirstLength(std::uint64_t e) { return static_cast<unsigned>((e >> 16) & 15); }
constexpr int EntryTotal(std::uint64_t e) { return static_cast<std::int8_t>(static_cast<std::uint8_t>(e >> 56)); }
// The five running sums, one signed byte each, the sum after the first code lowest.
constexpr std::uint64_t EntrySums(std::uint64_t e) { return e >> 24; }
constexpr int EntryFirstStep(std::uint64_t e) { return static_cast<std::int8_t>(static_cast<std::uint8_t>(e >> 24)); }
constexpr unsigned EntryLongId(std::uint64_t e) { return static_cast<unsigned>((e >> 24) & 31); }
constexpr unsigned EntryLongLength(std::uint64_t e) { return static_cast<unsigned>((e >> 32) & 63); }
// Long class codes up to this class have their step in kClassSteps.
constexpr int kTabledClass = 11;
// Where a tabled class code's suffix starts, and its mask (0 when not tabled).
constexpr unsigned EntrySuffixShift(std::uint64_t e) { return static_cast<unsigned>((e >> 40) & 63); }
constexpr unsigned EntrySuffixMask(std::uint64_t e) { return static_cast<unsigned>((e >> 48) & 2047); }

namespace table_detail {

// Not constexpr: reaching it while the table is built stops the compilation.
inline void TableInvariantBroken() {}

// The low n bits of x in code order: the first stream bit (bit 0) most significant.
constexpr unsigned CodeOrder(unsigned x, int n) {
  unsigned r = 0;
  for (int i = 0; i < n; ++i) r = (r << 1) | ((x >> i) & 1u);
  return r;
}

// n bits from stream bit q on, read as a number, first bit most significant.
constexpr std::uint64_t Take(unsigned code_order, int q, int n) {
  return (code_order >> (kLookupBits - q - n)) & ((1u << n) - 1);
}

// The step of a class c code, from its low c bits (the suffix: sign bit,
// then the magnitude) read in code order.
constexpr int Step(int c, std::uint64_t code) {
  if (c == 0) return 0;
  if (c == 1) return (code & 1) ? -1 : 1;
  const int base = 1 << (c - 1);
  const int magnitude = base + static_cast<int>(code & static_cast<std::uint64_t>(base - 1));
  return ((code >> (c - 1)) & 1) ? -magnitude : magnitude;
}

// Short class by the next five bits in code order (every short prefix has at
// most five bits), or -1. Built once, so that each code costs one look-up
// while the table is computed at compile time.
using PrefixMap = std::array<std::int8_t, 32>;
constexpr PrefixMap MakePrefixMap() {
  PrefixMap map{};
  for (unsigned v = 0; v < 32; ++v) {
    map[v] = -1;
    for (int c = 0; c < kShortClasses; ++c) {
      const int prefix_bits = kClassTable[c].code_length - c;
      if ((v >> (5 - prefix_bits)) == (kClassTable[c].code_value >> c)) map[v] = static_cast<std::int8_t>(c);
    }
  }
  return map;
}

constexpr std::uint64_t MakeEntry(unsigned index, const PrefixMap& by_prefix) {
  const unsigned bits = CodeOrder(index, kLookupBits);
  const unsigned padded = bits << 5;  // five zero bits past the lookup bits
  int q = 0;
  int n = 0;
  int sum = 0;
  int first_length = 0;
  int sums[kMaxRun] = {};
  while (n < kMaxRun) {
    // Padding bits never complete a code: a code that reaches them does not fit.
    const int c = by_prefix[(padded >> (kLookupBits - q)) & 31];
    if (c < 0) break;
    const int length = kClassTable[c].code_length;
    if (q + length > kLookupBits) break;
    sum += Step(c, Take(bits, q, length));
    if (n == 0) first_length = length;
    if (sum < -128 || sum > 127) TableInvariantBroken();
    sums[n++] = sum;
    q += length;
  }
  if (n == 0) {
    // The first code is longer than the lookup bits; its prefix (at most 11
    // bits) is complete, and exactly one class or the escape code has it.
    if (Take(bits, 0, kEscapePrefixBits) == kEscapePrefix) return std::uint64_t{kEscapeId} << 24;
    for (int c = kShortClasses; c < kClassCount; ++c) {
      const int prefix_bits = kClassTable[c].code_length - c;
      if (Take(bits, 0, prefix_bits) == (kClassTable[c].code_value >> c)) {
        const std::uint64_t length = kClassTable[c].code_length;
        const std::uint64_t tabled = c <= kTabledClass ? ((length - c) << 40 | ((std::uint64_t{1} << c) - 1) << 48) : 0;
        return std::uint64_t(c) << 24 | length << 32 | tabled;
      }
    }
    TableInvariantBroken();  // the prefixes form a complete code: never reached
  }
  std::uint64_t e = static_cast<std::uint64_t>(q) | static_cast<std::uint64_t>(n) << 8 |
                    static_cast<std::uint64_t>(first_length) << 16;
  for (int i = 0; i < kMaxRun; ++i)
    e |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(i < n ? sums[i] : sum)) << (24 + 8 * i);
  return e;
}

constexpr std::array<std::uint64_t, std::size_t{1} << kLookupBits> MakeTable() {
  std::array<std::uint64_t, std::size_t{1} << kLookupBits> t{};
  const PrefixMap by_prefix = MakePrefixMap();
  for (unsigned i = 0; i < t.size(); ++i) t[i] = MakeEntry(i, by_prefix);
  return t;
}

}  // namespace table_detail

constexpr std::array<std::uint64_t, std::size_t{1} << kLookupBits> kLookup = table_detail::MakeTable();

// Steps of the class 7 to kTabledClass codes: the step of a class c code
// whose c suffix bits, as read (sign bit first, lowest), are x is
// kClassSteps[2^c + x].
constexpr std::array<std::int16_t, std::size_t{2} << kTabledClass> kClassSteps = [] {
  std::array<std::int16_t, std::size_t{2} << kTabledClass> t{};
  for (int c = kShortClasses; c <= kTabledClass; ++c)
    for (unsigned x = 0; x < (1u << c); ++x)
      t[(1u << c) + x] = static_cast<std::int16_t>(table_detail::Step(c, table_detail::CodeOrder(x, c)));
  return t;
}();

}  // namespace delta::fast
