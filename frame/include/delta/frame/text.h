// The two text inputs: a line of hexadecimal text holding one frame, and a
// line of integers holding one series. One parser each, used by every
// surface that reads text (the tool, and the page through the WebAssembly
// module).
//
// Lines and frame numbers: a line that is empty, blank, or whose first
// non-blank character is '#' is no frame. Every other line is one frame,
// even one that does not parse (its outcome is then an error of the text):
// frame N is the N-th such line of an input, counted from 1, so that a bad
// line never shifts the frames after it. Blanks are space, tab, CR, VT and
// FF (a CR of a CRLF line end is a blank).
//
// No allocation: bytes and values go to areas the caller provides.
#pragma once

#include <cstddef>
#include <cstdint>

namespace delta::frame {

enum class LineKind : std::uint8_t {
  Data,   // a frame or a series
  Skip,   // empty, blank or a comment: not a frame
  Error,  // a frame whose text does not parse
};

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each character's digit value, -1 for any other character.
struct HexValues {
  std::int8_t value[256];
  constexpr HexValues() : value{} {
    for (int c = 0; c < 256; ++c) value[c] = static_cast<std::int8_t>(HexDigit(static_cast<char>(c)));
  }
};
inline constexpr HexValues kHexValues;

enum class HexError : std::uint8_t {
  None,
  NotHexDigit,  // a character that is neither a digit nor a blank
  SplitPair,    // a blank between the two digits of a byte
  OddDigits,    // a digit without its pair
};

// The error in words (English); the surface adds where it is.
constexpr const char* HexErrorText(HexError error) {
  switch (error) {
    case HexError::NotHexDigit: return "is not a hexadecimal digit";
    case HexError::SplitPair: return "blank inside a byte: the two digits of a pair must touch";
    case HexError::OddDigits: return "odd number of hexadecimal digits: this digit has no pair";
    case HexError::None: break;
  }
  return "";
}

// One line of hexadecimal text, fed in pieces of any size (a line of any
// length is read in flat memory): upper or lower case digits in pairs, one
// optional leading "0x" or "0X", blanks between pairs and around the text.
//
//   HexLine line;
//   n = line.Feed(piece, size, bytes);   // as often as pieces come; bytes has room for size / 2 + 1
//   kind = line.End();                   // the line has ended
//
// After an error the rest of the line is ignored; Error(), Column() and
// Char() tell what and where (Column counted from 1, in bytes of the line).
class HexLine {
 public:
  // Parses the next `size` characters of the line (no line end among them),
  // writing the bytes they complete to `out`; returns how many.
  std::size_t Feed(const char* text, std::size_t size, std::uint8_t* out) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < size) {
      if (state_ == State::Pairs) {
        // The bulk of a line: whole pairs of digits, a pair at a time.
        const std::size_t start = i;
        while (i + 1 < size) {
          const int high = kHexValues.value[static_cast<unsigned char>(text[i])];
          const int low = kHexValues.value[static_cast<unsigned char>(text[i + 1])];
          if ((high | low) < 0) break;
          out[n++] = static_cast<std::uint8_t>(high << 4 | low);
          i += 2;
        }
        bytes_ += (i - start) / 2;
        column_ += i - start;
        if (i == size) break;
      }
      const char c = text[i++];
      const std::uint64_t column = ++column_;
      switch (state_) {
        case State::Start:
          if (IsBlank(c)) break;
          if (c == '#') {
            state_ = State::Skip;
            break;
          }
          if (c == '0') {
            state_ = State::Zero;
            high_column_ = column;
            text_at_high_ = '0';
            break;
          }
          state_ = State::Pairs;
          n += Digit(c, column, out + n);
          break;
        case State::Zero:
          if (c == 'x' || c == 'X') {
            state_ = State::Pairs;
            break;
          }
          // The 0 was the first digit of a pair.
          state_ = State::High;
          high_ = 0;
          n += Digit(c, column, out + n);
          break;
        case State::Pairs:
        case State::High: n += Digit(c, column, out + n); break;
        case State::BlankAfterHigh:
          if (IsBlank(c)) break;
          if (HexDigit(c) >= 0) {
            Fail(HexError::SplitPair, blank_column_, ' ');
          } else {
            Fail(HexError::OddDigits, high_column_, text_at_high_);
          }
          break;
        case State::Skip:
        case State::Failed: return n;
      }
    }
    return n;
  }

  // The line has ended: Skip for a blank or comment line, Data for a frame
  // (Bytes() of them), Error otherwise. Then ready for the next line.
  LineKind End() {
    LineKind kind = LineKind::Data;
    switch (state_) {
      case State::Start:
      case State::Skip: kind = LineKind::Skip; break;
      case State::Zero:
      case State::High:
      case State::BlankAfterHigh:
        Fail(HexError::OddDigits, high_column_, text_at_high_);
        kind = LineKind::Error;
        break;
      case State::Failed: kind = LineKind::Error; break;
      case State::Pairs: break;
    }
    const Report last{error_, error_column_, error_char_, bytes_};
    *this = HexLine();
    last_ = last;
    return kind;
  }

  // What the line that has just ended (by End) held or why it failed.
  struct Report {
    HexError error;
    std::uint64_t column;  // of the error, from 1
    char character;        // NotHexDigit: the character
    std::uint64_t bytes;   // Data: the frame's length
  };
  const Report& Last() const { return last_; }
  // While the line is being fed: true once it is known to be an error.
  bool Failing() const { return state_ == State::Failed; }

 private:
  enum class State : std::uint8_t { Start, Zero, Pairs, High, BlankAfterHigh, Skip, Failed };

  // A character where a digit may come (Pairs: the first of a pair; High:
  // the second).
  std::size_t Digit(char c, std::uint64_t column, std::uint8_t* out) {
    const int d = HexDigit(c);
    if (state_ == State::Pairs) {
      if (d >= 0) {
        high_ = static_cast<std::uint8_t>(d);
        high_column_ = column;
        text_at_high_ = c;
        state_ = State::High;
      } else if (!IsBlank(c)) {
        Fail(HexError::NotHexDigit, column, c);
      }
      return 0;
    }
    if (d >= 0) {
      *out = static_cast<std::uint8_t>(high_ << 4 | d);
      ++bytes_;
      state_ = State::Pairs;
      return 1;
    }
    if (IsBlank(c)) {
      blank_column_ = column;
      state_ = State::BlankAfterHigh;
    } else {
      Fail(HexError::NotHexDigit, column, c);
    }
    return 0;
  }

  void Fail(HexError error, std::uint64_t column, char c) {
    state_ = State::Failed;
    error_ = error;
    error_column_ = column;
    error_char_ = c;
  }

  State state_ = State::Start;
  std::uint8_t high_ = 0;
  char text_at_high_ = '0';
  std::uint64_t column_ = 0;
  std::uint64_t high_column_ = 0;
  std::uint64_t blank_column_ = 0;
  std::uint64_t bytes_ = 0;
  HexError error_ = HexError::None;
  std::uint64_t error_column_ = 0;
  char error_char_ = 0;
  Report last_{};
};

// One whole line of hexadecimal text at once: HexLine over it.
inline LineKind ParseHexLine(const char* text, std::size_t size, std::uint8_t* out, HexLine::Report* report) {
  HexLine line;
  line.Feed(text, size, out);
  const LineKind kind = line.End();
  *report = line.Last();
  return kind;
}

enum class SeriesError : std::uint8_t {
  None,
  NotInteger,   // a token that is no integer
  OutOfRange,   // an integer beyond the 64-bit integers
  EmptyValue,   // a separator with no value before it
  MissingLast,  // a separator ends the line
};

constexpr const char* SeriesErrorText(SeriesError error) {
  switch (error) {
    case SeriesError::NotInteger: return "is not an integer";
    case SeriesError::OutOfRange: return "is beyond the 64-bit integers";
    case SeriesError::EmptyValue: return "empty value before the separator";
    case SeriesError::MissingLast: return "a separator ends the line: a value is missing";
    case SeriesError::None: break;
  }
  return "";
}

// What a line of integers held.
struct SeriesReport {
  LineKind kind;
  std::size_t count;         // Data: values written (0 otherwise)
  SeriesError error;
  std::uint64_t column;      // Error: of the offending character, from 1
  std::size_t token_begin;   // NotInteger, OutOfRange: the token is text[token_begin .. token_end)
  std::size_t token_end;
};

// Parses one line of integers: decimal with an optional sign, or "0x"
// hexadecimal (sign allowed before it), separated by blanks and/or one ','
// or ';' between two values. values needs room for (size + 1) / 2 of them.
inline SeriesReport ParseSeriesLine(const char* text, std::size_t size, std::int64_t* values) {
  SeriesReport r{LineKind::Data, 0, SeriesError::None, 0, 0, 0};
  auto fail = [&r](SeriesError error, std::size_t at, std::size_t begin, std::size_t end) {
    r.kind = LineKind::Error;
    r.count = 0;
    r.error = error;
    r.column = at + 1;
    r.token_begin = begin;
    r.token_end = end;
    return r;
  };
  std::size_t i = 0;
  while (i < size && IsBlank(text[i])) ++i;
  if (i == size || text[i] == '#') return {LineKind::Skip, 0, SeriesError::None, 0, 0, 0};
  bool need_value = false;  // after a separator, a value must follow
  std::size_t last_separator = 0;
  while (i < size) {
    const char c = text[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    if (c == ',' || c == ';') {
      if (need_value || r.count == 0) return fail(SeriesError::EmptyValue, i, i, i + 1);
      need_value = true;
      last_separator = i;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < size && !IsBlank(text[end]) && text[end] != ',' && text[end] != ';') ++end;
    std::size_t at = i;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
    unsigned base = 10;
    if (end - at > 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
      base = 16;
      at += 2;
    }
    if (at == end) return fail(SeriesError::NotInteger, i, i, end);
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (std::size_t k = at; k < end; ++k) {
      const int d = base == 16 ? HexDigit(text[k]) : (text[k] >= '0' && text[k] <= '9' ? text[k] - '0' : -1);
      if (d < 0) return fail(SeriesError::NotInteger, k, i, end);
      if (magnitude > (UINT64_MAX - static_cast<unsigned>(d)) / base) overflow = true;
      magnitude = magnitude * base + static_cast<unsigned>(d);
    }
    constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (overflow || magnitude > kMaxPositive + (negative ? 1 : 0)) return fail(SeriesError::OutOfRange, i, i, end);
    values[r.count++] = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    need_value = false;
    i = end;
  }
  if (need_value) return fail(SeriesError::MissingLast, last_separator, last_separator, last_separator + 1);
  return r;
}

}  // namespace delta::frame
