// Fuzz target: the text-to-bytes conversions of the windows, with text of any
// length and any characters, into input areas that end at a guard page.
//
// Workbench (PairsToBytes into its 192-byte area): every complete pair of
// characters must be two hexadecimal digits; the first pair that is not
// raises EConvertError "'0x<pair>' n'est pas une valeur entière correcte";
// a text of more pairs than the area holds is refused with an exception;
// otherwise the bytes are the pairs' values, a last unpaired character is
// ignored, and nothing after them in the area is touched.
//
// Test client (TextToInputBytes into its 64-byte area): the leading pairs of
// hexadecimal digits become bytes until a pair that is not two digits, a last
// unpaired character or a full area; a text with a further pair is reported
// cut. Its output step (BinToHex into a text area) writes whole bytes only,
// as two upper-case digits each, and never past the area.
//
// The input's first byte chooses how the rest becomes text (bit 0) and the
// size of the output text area (the other bits):
//   bit 0 clear  characters: each byte below 0x80 is that ASCII character;
//         0x80-0xEF picks one of a set of non-ASCII characters (letters,
//         digits and spaces of other scripts, full-width forms, an emoji);
//         0xF0-0xFF and the next two bytes give any code point. The text is
//         valid UTF-8 and the workbench is checked against its rules exactly.
//   bit 0 set  the bytes as they are, valid UTF-8 or not: the workbench's area
//         must never be overrun and only its documented exceptions may leave;
//         an ASCII text is also checked against the rules exactly.
// The test client's conversion works on bytes and is checked exactly on both.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "Main.h"
#include "conversion_checks.h"
#include "guarded_buffer.h"
#include "vcl/sysutils.h"

namespace {

using delta::fuzzing::Areas;
using delta::fuzzing::Fail;
using delta::fuzzing::HexValue;
using delta::fuzzing::kUntouched;

constexpr std::size_t kWorkbenchArea = 192;

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Characters a pasted frame may plausibly hold besides ASCII.
constexpr char32_t kOtherCharacters[] = {
    0x00E9, 0x00C0, 0x00A0, 0x00B2, 0x00BD, 0x00FF, 0x0100, 0x0130, 0x0391, 0x0410, 0x0660, 0x0669,
    0x06F0, 0x0966, 0x200B, 0x2013, 0x2028, 0x202F, 0x2460, 0x3000, 0xFEFF, 0xFF10, 0xFF21, 0xFF41,
    0xFFFD, 0x1D7CE, 0x1F600, 0x10FFFF};

std::vector<char32_t> CodePoints(const std::uint8_t* data, std::size_t size) {
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b < 0x80) {
      cps.push_back(b);
    } else if (b < 0xF0) {
      cps.push_back(kOtherCharacters[b % std::size(kOtherCharacters)]);
    } else {
      char32_t cp = static_cast<char32_t>(b & 0x0F) << 16;
      if (++i < size) cp |= static_cast<char32_t>(data[i]) << 8;
      if (++i < size) cp |= data[i];
      cp %= 0x110000;
      if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // no surrogates in UTF-8
      cps.push_back(cp);
    }
  }
  return cps;
}

// What a conversion of the characters `cps` into an area of `capacity` bytes
// must give.
struct Expected {
  enum Kind { kBytes, kBadPair, kTooLong } kind;
  std::vector<std::uint8_t> bytes;  // kBytes
  std::string message;              // kBadPair
};

Expected Rules(const std::vector<char32_t>& cps, std::size_t capacity) {
  const std::size_t pairs = cps.size() / 2;
  if (pairs > capacity) return {Expected::kTooLong, {}, {}};
  Expected e{Expected::kBytes, {}, {}};
  for (std::size_t i = 0; i < pairs; ++i) {
    const int hi = HexValue(cps[2 * i]);
    const int lo = HexValue(cps[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      std::string pair;
      AppendUtf8(pair, cps[2 * i]);
      AppendUtf8(pair, cps[2 * i + 1]);
      return {Expected::kBadPair, {}, "'0x" + pair + "' n'est pas une valeur entière correcte"};
    }
    e.bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return e;
}

// Runs `convert` on an area of `capacity` bytes that ends at the guard page,
// and checks it against `expected` when there is one.
template <typename Convert>
void Check(const char* who, std::size_t capacity, const Expected* expected, Convert convert) {
  std::uint8_t* area = Areas().Tail<std::uint8_t>(capacity);
  std::memset(area, kUntouched, capacity);
  std::size_t written = 0;
  bool raised = false;
  bool convert_error = false;
  std::string message;
  try {
    written = convert(std::span<std::uint8_t>(area, capacity));
  } catch (const vcl::EConvertError& error) {
    raised = convert_error = true;
    message = error.Message();
  } catch (const vcl::Exception& error) {
    raised = true;
    message = error.Message();
  }
  if (!raised && written > capacity) Fail(who);
  if (expected == nullptr) return;

  switch (expected->kind) {
    case Expected::kTooLong:
      if (!raised) Fail("a text longer than the area was not refused");
      break;
    case Expected::kBadPair:
      if (!convert_error) Fail("a pair that is not two hexadecimal digits did not raise EConvertError");
      if (message != expected->message) Fail("the conversion error names the wrong text");
      break;
    case Expected::kBytes:
      if (raised) Fail("a text of hexadecimal pairs was refused");
      if (written != expected->bytes.size()) Fail("wrong number of bytes");
      if (!expected->bytes.empty() && std::memcmp(area, expected->bytes.data(), written) != 0)
        Fail("wrong byte values");
      for (std::size_t i = written; i < capacity; ++i)
        if (area[i] != kUntouched) Fail("the area was written past the bytes converted");
      break;
  }
}

void CheckWorkbench(const std::string& text, const Expected* expected) {
  Check("workbench: more bytes than the area holds", kWorkbenchArea, expected,
        [&](std::span<std::uint8_t> area) { return PairsToBytes(text, area); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool raw = (data[0] & 1) != 0;
  ++data;
  --size;

  std::vector<char32_t> cps;
  std::string text;
  bool exact = true;
  if (raw) {
    text.assign(reinterpret_cast<const char*>(data), size);
    for (std::size_t i = 0; i < size; ++i) exact = exact && data[i] < 0x80;
    if (exact) cps.assign(data, data + size);
  } else {
    cps = CodePoints(data, size);
    for (char32_t cp : cps) AppendUtf8(text, cp);
  }

  const Expected workbench = Rules(cps, kWorkbenchArea);
  CheckWorkbench(text, exact ? &workbench : nullptr);
  delta::fuzzing::CheckTestClientInput(text);
  // The output text area: the client's full 1024 characters, or a smaller one
  // (odd sizes included) chosen by the input's first byte.
  const std::size_t capacity = (data[-1] & 2) != 0 ? 1024 : (data[-1] >> 2) * 17 % 1025;
  delta::fuzzing::CheckTestClientOutput(data, size, capacity);
  return 0;
}
