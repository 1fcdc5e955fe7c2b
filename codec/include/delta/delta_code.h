// The delta code: the bit-stream format read by the stream decoder.
//
// A stream is a sequence of bytes read in increasing address order, each byte
// from its least significant bit to its most significant one. Every sample is
// one prefix code, written most significant bit first:
//   - one of 24 difference classes: a prefix, then for class c >= 1 a sign bit
//     and c - 1 magnitude bits; the step is +/-(2^(c-1) + magnitude) for c >= 2,
//     +/-1 for class 1 and 0 for class 0;
//   - or the escape code: prefix 1001 followed by Width raw sample bits.
// A decoder of width W reads at most W + 5 bits for one code; at exactly W + 4
// bits it tests only for the escape code.
//
// This header holds only constant data and constexpr helpers; it allocates
// nothing and calls nothing.
#pragma once

#include <array>
#include <cstdint>

namespace delta {

// One row of the class table.
struct CodeClass {
  std::uint8_t code_length;  // prefix + suffix bits
  std::uint8_t suffix_bits;  // equals the class number c
  std::uint64_t code_value;  // the whole code read as a number, suffix bits zero
};

inline constexpr int kClassCount = 24;

// The class table, indexed by class number. Internal linkage (namespace-scope
// constexpr without `inline`) keeps the table out of the dynamic symbol table
// of any shared object that embeds the decoder, so such an object can always
// be unloaded.
constexpr std::array<CodeClass, kClassCount> kClassTable{{
    {2, 0, 0x3},           {3, 1, 0x2},           {5, 2, 0x14},
    {6, 3, 0x8},           {8, 4, 0x10},          {10, 5, 0x20},
    {11, 6, 0x440},        {13, 7, 0x80},         {14, 8, 0x2100},
    {16, 9, 0x200},        {18, 10, 0x20800},     {19, 11, 0x41800},
    {21, 12, 0x2000},      {22, 13, 0x6000},      {23, 14, 0x408000},
    {24, 15, 0x818000},    {25, 16, 0x1000000},   {26, 17, 0x0},
    {28, 18, 0x80C0000},   {29, 19, 0x100000},    {31, 20, 0x40400000},
    {32, 21, 0x80A00000},  {33, 22, 0x1800000},   {34, 23, 0x3800000},
}};

// Escape code: the four prefix bits 1001 followed by Width raw bits.
inline constexpr std::uint64_t kEscapePrefix = 0x9;
inline constexpr int kEscapePrefixBits = 4;

// Widths a decoder accepts.
inline constexpr int kMinWidth = 8;
inline constexpr int kMaxWidth = 32;

// The longest code a decoder of width W reads before it declares the code invalid.
constexpr int LongestCode(int width) { return width + 5; }
// The length of the escape code at width W.
constexpr int EscapeLength(int width) { return width + kEscapePrefixBits; }

inline constexpr int kMaxCodeLength = LongestCode(kMaxWidth);  // 37

// Class whose code length is n, or -1. Code lengths are all distinct, so at
// most one class has a given length.
constexpr std::array<std::int8_t, kMaxCodeLength + 1> MakeClassByLength() {
  std::array<std::int8_t, kMaxCodeLength + 1> table{};
  for (auto& entry : table) entry = -1;
  for (int c = 0; c < kClassCount; ++c) table[kClassTable[c].code_length] = static_cast<std::int8_t>(c);
  return table;
}
constexpr std::array<std::int8_t, kMaxCodeLength + 1> kClassByLength = MakeClassByLength();

// Base value of class c >= 2: the smallest magnitude it carries.
constexpr std::uint32_t BaseValue(int c) { return std::uint32_t{1} << (c - 1); }

}  // namespace delta
