// The test client's conversions, for fuzz_conversions: text to its 64-byte
// input area, and samples back to hexadecimal text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "FMain.h"
#include "conversion_checks.h"
#include "vcl/sysutils.h"

namespace delta::fuzzing {

// Test client: TextToInputBytes into its 64-byte area, byte by byte: the
// leading pairs of hexadecimal digits (either case, first digit high) until a
// pair that is not two digits, a last unpaired character, or a full area; Cut
// when the area is full and the next two characters would have made a byte.
void CheckTestClientInput(const std::string& text) {
  std::size_t n = 0;
  std::vector<std::uint8_t> bytes;
  while (n < kInputCapacity && 2 * n + 1 < text.size()) {
    const int hi = HexValue(static_cast<unsigned char>(text[2 * n]));
    const int lo = HexValue(static_cast<unsigned char>(text[2 * n + 1]));
    if (hi < 0 || lo < 0) break;
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    ++n;
  }
  const bool cut = n == kInputCapacity && text.size() >= 2 * n + 2 &&
                   HexValue(static_cast<unsigned char>(text[2 * n])) >= 0 &&
                   HexValue(static_cast<unsigned char>(text[2 * n + 1])) >= 0;

  std::uint8_t* area = Areas().Tail<std::uint8_t>(kInputCapacity);
  std::memset(area, kUntouched, kInputCapacity);
  const TInputBytes got = TextToInputBytes(text, std::span<std::uint8_t>(area, kInputCapacity));
  if (got.Length != n) Fail("test client: wrong number of bytes");
  if (got.Cut != cut) Fail("test client: a cut text not reported, or a whole one reported cut");
  if (n != 0 && std::memcmp(area, bytes.data(), n) != 0) Fail("test client: wrong byte values");
  for (std::size_t i = n; i < kInputCapacity; ++i)
    if (area[i] != kUntouched) Fail("test client: the area was written past the bytes converted");
}

// Test client's output: BinToHex into a text area that ends at the guard;
// whole bytes only, two upper-case digits each, high digit first.
void CheckTestClientOutput(const std::uint8_t* data, std::size_t size, std::size_t capacity) {
  const std::size_t n = std::min<std::size_t>(size, kWantedSamples);
  char* text = Areas().Tail<char>(capacity);
  std::memset(text, kUntouched, capacity);
  const int length = vcl::BinToHex(std::span<const std::uint8_t>(data, n), std::span<char>(text, capacity));
  const std::size_t whole = std::min(n, capacity / 2);
  if (length < 0 || static_cast<std::size_t>(length) != 2 * whole) Fail("samples to text: wrong length");
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < whole; ++i)
    if (text[2 * i] != kDigits[data[i] >> 4] || text[2 * i + 1] != kDigits[data[i] & 15])
      Fail("samples to text: wrong digits");
  for (std::size_t i = 2 * whole; i < capacity; ++i)
    if (text[i] != static_cast<char>(kUntouched)) Fail("samples to text: written past the digits");
}

}  // namespace delta::fuzzing
