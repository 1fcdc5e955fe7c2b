/*
 * Turns raw bytes of input lines into text fit for a message, and finds where a value stands in a
 * series line. NameCharacter and Visible sort a position the same way: printable ASCII first, then
 * DecodeUtf8, then Invisible. What decodes to no character is shown as a hexadecimal byte, and an
 * invisible character by its code point. The two message builders take their words from
 * delta::frame and put the offending character or token in front where the error has one. No state
 * is kept between calls.
 */
#include "text_lines.h"

#include <cstdio>

namespace morvela_cli {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The UTF-8 character that starts `text`: its code point and length, or
// length 0 when the bytes start no character (a stray continuation byte, a
// cut sequence, an overlong form, a surrogate, beyond U+10FFFF).
struct Utf8 {
  char32_t code;
  std::size_t length;
};

Utf8 DecodeUtf8(std::string_view text) {
  if (text.empty()) return {0, 0};
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    code = b0 & 0x1F;
    least = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    code = b0 & 0x0F;
    least = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    code = b0 & 0x07;
    least = 0x10000;
  } else {
    return {0, 0};
  }
  if (text.size() < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return {0, 0};
    // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0x03 << 6 | 0x29 =
    // 0xE9.
    code = code << 6 | (b & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 gives 0, below 0x800; ED A0 80 gives the
  // surrogate 0xD800; F4 90 80 80 gives 0x110000.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0, 0};
  return {code, length};
}

// Characters beyond ASCII that show nothing, or only blank space, where
// they stand: the C1 controls, the Unicode spaces other than the ASCII
// space, the zero-width and joining characters, the marks of direction, the
// fillers, the variation selectors, the byte-order mark and the tags.
bool Invisible(char32_t c) {
  return (c >= 0x80 && c <= 0xA0) || c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F || c == 0x1160 ||
         c == 0x1680 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x2800 || c == 0x3000 ||
         c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFFB) ||
         (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// The usual name of the invisible characters met most in pasted text.
const char* InvisibleName(char32_t c) {
  switch (c) {
    case 0xA0: return "no-break space";
    case 0xAD: return "soft hyphen";
    case 0x2002: return "en space";
    case 0x2003: return "em space";
    case 0x2007: return "figure space";
    case 0x2009: return "thin space";
    case 0x200A: return "hair space";
    case 0x200B: return "zero-width space";
    case 0x200C: return "zero-width non-joiner";
    case 0x200D: return "zero-width joiner";
    case 0x200E: return "left-to-right mark";
    case 0x200F: return "right-to-left mark";
    case 0x2028: return "line separator";
    case 0x2029: return "paragraph separator";
    case 0x202F: return "narrow no-break space";
    case 0x2060: return "word joiner";
    case 0x3000: return "ideographic space";
    case 0xFEFF: return "byte-order mark";
    default: return nullptr;
  }
}

std::string CodePoint(char32_t c) {
  char text[16];
  // At least four digits, more when needed: 0xE9 gives U+00E9. The longest decoded value,
  // U+10FFFF, takes 9 bytes with its terminator.
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

std::string Byte(unsigned char b) { return std::string("0x") + kHexDigits[b >> 4] + kHexDigits[b & 15]; }

bool PrintableAscii(unsigned char b) { return b >= 0x20 && b < 0x7F; }

}  // namespace

std::string NameCharacter(std::string_view text) {
  if (text.empty()) return "the end of the line";
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (PrintableAscii(b0)) return std::string("'") + text[0] + "'";
  const Utf8 u = DecodeUtf8(text);
  // Length 1 here is an ASCII control byte, since printable ASCII has already returned; length 0
  // is a byte that starts no character.
  if (u.length < 2) return "byte " + Byte(b0);
  if (Invisible(u.code)) {
    const char* name = InvisibleName(u.code);
    return name != nullptr ? CodePoint(u.code) + " (" + name + ")" : CodePoint(u.code);
  }
  return "'" + std::string(text.substr(0, u.length)) + "' (" + CodePoint(u.code) + ")";
}

std::string Visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (PrintableAscii(b)) {
      out.push_back(text[i++]);
      continue;
    }
    const Utf8 u = DecodeUtf8(text.substr(i));
    if (u.length < 2) {
      out += "<" + Byte(b) + ">";
      // Only one byte is passed, so that whatever follows a broken sequence is still decoded: C3
      // 41 becomes <0xC3>A.
      ++i;
    } else if (Invisible(u.code)) {
      out += "<" + CodePoint(u.code) + ">";
      i += u.length;
    } else {
      out.append(text.substr(i, u.length));
      i += u.length;
    }
  }
  return out;
}

std::string Quoted(std::string_view text) { return "'" + Visible(text) + "'"; }

namespace {

bool IsSeparator(char c) { return c == ',' || c == ';'; }

}  // namespace

std::string HexErrorMessage(const delta::frame::HexLine::Report& report, std::string_view at) {
  const std::string words = delta::frame::HexErrorText(report.error);
  if (report.error != delta::frame::HexError::NotHexDigit) return words;
  // `at` is used only if it begins with the reported character. Otherwise the view covers that
  // single byte inside `report`, so a byte beyond ASCII is named as a byte.
  if (at.empty() || at[0] != report.character) at = std::string_view(&report.character, 1);
  return NameCharacter(at) + " " + words;
}

std::string SeriesErrorMessage(std::string_view line, const delta::frame::SeriesReport& report) {
  const std::string words = delta::frame::SeriesErrorText(report.error);
  switch (report.error) {
    case delta::frame::SeriesError::NotInteger:
    case delta::frame::SeriesError::OutOfRange:
      // The token is [token_begin, token_end) of the parsed line; with a shorter `line`, substr
      // could throw std::out_of_range.
      return Quoted(line.substr(report.token_begin, report.token_end - report.token_begin)) + " " + words;
    default: return words;
  }
}

// Counts bytes, not characters. In "10, 20;30", index 2 passes two values, stops at offset 7 and
// returns 8. A run of blanks and separators counts as one gap, and an index past the last value
// gives the line's size plus 1.
std::uint64_t ValueColumn(std::string_view line, std::size_t index) {
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (delta::frame::IsBlank(line[i]) || IsSeparator(line[i]))) ++i;
    if (i == line.size() || index == 0) return i + 1;
    while (i < line.size() && !delta::frame::IsBlank(line[i]) && !IsSeparator(line[i])) ++i;
    --index;
  }
}

}  // namespace morvela_cli
