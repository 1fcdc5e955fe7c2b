// morvela inspect: one frame code by code, for a person hunting a bad frame.
// The frame is given on the command line as hexadecimal text, or taken from
// a file or standard input: frame N of hexadecimal text (numbered as decode
// numbers them: blank and comment lines are no frames, bad lines are), or of
// a binary file (a container's frame N; a plain stream is frame 1). The
// reading of each code comes from the codec core's code reader, which
// follows the decoder's recognition rules exactly.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "chunk_reader.h"
#include "commands.h"
#include "delta/code_reader.h"
#include "delta/delta_code.h"
#include "delta/frame/container.h"
#include "delta/frame/outcome.h"
#include "delta/frame/text.h"
#include "out_buffer.h"
#include "text_lines.h"
#include "tool_io.h"

namespace morvela_cli {
namespace {

namespace frame = delta::frame;

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;  // input read at a time
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;  // listing gathered before a write

int Refuse(const std::string& message) {
  WriteErr("morvela inspect: " + message);
  return kExitFailure;
}

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// ---- Finding the frame ------------------------------------------------------

// The frame taken out of the input, and where it was.
struct Frame {
  std::vector<std::uint8_t> bytes;
  std::uint64_t number = 0;
  std::uint64_t line = 0;      // text: the frame's line
  std::uint64_t declared = 0;  // a container's frame: the length its prefix gave
  bool cut = false;            // a container's frame the file's end cut short
};

// Frame `wanted` of hexadecimal text, given as whole lines, or as long lines
// in pieces. Lines before it are only told apart (frame or not); the wanted
// one is parsed, in pieces when it comes in pieces.
class HexFinder {
 public:
  enum class State : std::uint8_t { Searching, Found, Bad };

  explicit HexFinder(std::uint64_t wanted) : wanted_(wanted) {}

  // Whole lines (the last may lack its line break). Returns false once the
  // wanted frame has been met.
  bool Lines(std::string_view text) {
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      const std::string_view line = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      ++line_;
      if (IsSkipLine(line)) continue;
      if (++frames_ != wanted_) continue;
      std::vector<std::uint8_t>& bytes = frame_.bytes;
      bytes.resize(line.size() / 2 + 1);
      frame::HexLine::Report report{};
      if (frame::ParseHexLine(line.data(), line.size(), bytes.data(), &report) == frame::LineKind::Data)
        Found(report);
      else
        Bad(report, report.column <= line.size() ? line.substr(report.column - 1) : std::string_view());
      return false;
    }
    return true;
  }

  // The next piece of a line too long to gather whole (no line break in it).
  void Piece(std::string_view piece) {
    const bool wanted = frames_ + 1 == wanted_;
    std::uint8_t* out = nullptr;
    const std::size_t had = frame_.bytes.size();
    if (wanted) {
      frame_.bytes.resize(had + piece.size() / 2 + 1);
      out = frame_.bytes.data() + had;
    } else {
      if (scratch_.size() < piece.size() / 2 + 1) scratch_.resize(piece.size() / 2 + 1);
      out = scratch_.data();
    }
    const bool was_failing = parser_.Failing();
    const std::size_t n = parser_.Feed(piece.data(), piece.size(), out);
    if (wanted) frame_.bytes.resize(had + n);
    if (wanted && !was_failing && parser_.Failing()) {
      failed_piece_.assign(piece);
      failed_at_ = fed_;
      failed_extended_ = false;
    } else if (wanted && was_failing && !failed_extended_) {
      failed_piece_.append(piece.substr(0, 3));  // a character the piece's end cut
      failed_extended_ = true;
    }
    fed_ += piece.size();
  }

  // The long line has ended. Returns false once the wanted frame has been met.
  bool LongEnd() {
    ++line_;
    const frame::LineKind kind = parser_.End();
    const frame::HexLine::Report report = parser_.Last();
    std::string text;
    text.swap(failed_piece_);
    const std::uint64_t at = failed_at_;
    fed_ = failed_at_ = 0;
    if (kind == frame::LineKind::Skip) {
      frame_.bytes.clear();
      return true;
    }
    if (++frames_ != wanted_) return true;
    if (kind == frame::LineKind::Data) {
      Found(report);
      return false;
    }
    // The text from the failing character on, when the kept piece holds it.
    std::string_view from;
    if (report.column > at && report.column - 1 - at < text.size())
      from = std::string_view(text).substr(static_cast<std::size_t>(report.column - 1 - at));
    Bad(report, from);
    return false;
  }

  State state() const { return state_; }
  std::uint64_t frames() const { return frames_; }
  Frame& frame() { return frame_; }
  // Bad: the fault's column and the words for it.
  std::uint64_t column() const { return column_; }
  const std::string& message() const { return message_; }

 private:
  // The wanted frame has been read: its bytes.
  void Found(const frame::HexLine::Report& report) {
    frame_.number = frames_;
    frame_.line = line_;
    frame_.bytes.resize(static_cast<std::size_t>(report.bytes));
    state_ = State::Found;
  }
  // The wanted frame's text is no hexadecimal text; `from` holds the text
  // from the failing character on, when at hand.
  void Bad(const frame::HexLine::Report& report, std::string_view from) {
    frame_.number = frames_;
    frame_.line = line_;
    state_ = State::Bad;
    column_ = report.column;
    message_ = HexErrorMessage(report, from);
  }

  std::uint64_t wanted_;
  std::uint64_t line_ = 0;
  std::uint64_t frames_ = 0;
  State state_ = State::Searching;
  Frame frame_;
  std::uint64_t column_ = 0;
  std::string message_;
  // A long line being read.
  frame::HexLine parser_;
  std::vector<std::uint8_t> scratch_;
  std::string failed_piece_;  // the wanted line's piece where its text failed (and a few bytes after)
  std::uint64_t failed_at_ = 0;
  bool failed_extended_ = false;
  std::uint64_t fed_ = 0;
};

// "frames.hex:9105:3: " for a file, "line 2, column 3: " or "column 3: "
// for the command line's text.
std::string TextWhere(const InspectOptions& options, const std::string& name, std::uint64_t line,
                      std::uint64_t column, bool several_lines) {
  if (!options.text_argument) return name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
  return (several_lines ? "line " + std::to_string(line) + ", " : std::string()) + "column " +
         std::to_string(column) + ": ";
}

// Reads frame options.frame of hexadecimal text. Returns the exit status of
// a failure, or -1 with the frame.
int FindHexFrame(const InspectOptions& options, Frame& out, std::string& name) {
  HexFinder finder(options.frame);
  bool several_lines = false;
  std::string read_error;
  if (options.text_argument) {
    name = "the command line";
    std::string_view text = options.input;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    several_lines = text.find('\n') != std::string_view::npos && text.find('\n') + 1 < text.size();
    finder.Lines(text);
  } else {
    Input input;
    std::string error;
    if (!input.Open(options.input, error)) return Refuse(error);
    name = input.DisplayName();
    ChunkReader reader(input, kChunkBytes, kChunkBytes);
    std::string chunk;
    bool searching = true;
    while (searching) {
      const ChunkReader::Chunk kind = reader.Next(chunk);
      if (kind == ChunkReader::Chunk::End) break;
      if (kind == ChunkReader::Chunk::Lines) {
        searching = finder.Lines(chunk);
        continue;
      }
      // A long line: its pieces one after the other.
      finder.Piece(chunk);
      while (reader.Piece(chunk)) finder.Piece(chunk);
      if (!reader.error().empty() || Interrupted()) break;
      finder.Piece(chunk);
      searching = finder.LongEnd();
    }
    read_error = reader.error();
  }
  if (Interrupted()) return kExitInterrupted;
  if (!read_error.empty()) return Refuse(read_error);
  switch (finder.state()) {
    case HexFinder::State::Found: out = std::move(finder.frame()); return -1;
    case HexFinder::State::Bad:
      return Refuse(TextWhere(options, name, finder.frame().line, finder.column(), several_lines) +
                    finder.message() + " (frame " + std::to_string(finder.frame().number) +
                    "): it is not a frame of hexadecimal text");
    case HexFinder::State::Searching: break;
  }
  if (options.text_argument && finder.frames() == 0)
    return Refuse("the frame is empty (give its bytes as hexadecimal text)");
  return Refuse(name + " holds " + Count(finder.frames(), "frame", "frames") + ": there is no frame " +
                std::to_string(options.frame));
}

// Why a container's header is refused at `width` ("" when it is read).
std::string HeaderRefusal(int container_width, unsigned width) {
  if (static_cast<unsigned>(container_width) == width) return "";
  return "a container of " + std::to_string(container_width) + "-bit frames, not " + std::to_string(width) +
         "-bit: inspect it with -w " + std::to_string(container_width);
}

// Reads frame options.frame of a binary file: a container's frame, or the
// whole file when it is no container (frame 1). Returns the exit status of
// a failure, or -1 with the frame.
int FindBinaryFrame(const InspectOptions& options, Frame& out, std::string& name) {
  Input input;
  std::string error;
  if (!input.Open(options.input, error)) return Refuse(error);
  name = input.DisplayName();
  std::vector<std::uint8_t> buffer(kChunkBytes);
  std::size_t pos = 0, end = 0;
  frame::ContainerSplitter splitter;
  bool plain = false;
  bool at_end = false;
  bool in_wanted = false;
  for (;;) {
    if (Interrupted()) return kExitInterrupted;
    const frame::ContainerSplitter::Split s = splitter.Next(buffer.data() + pos, end - pos);
    pos += s.used;
    switch (s.event) {
      case frame::ContainerSplitter::Event::NeedData: {
        if (pos != 0) {
          std::memmove(buffer.data(), buffer.data() + pos, end - pos);
          end -= pos;
          pos = 0;
        }
        const std::size_t got =
            input.Read(reinterpret_cast<char*>(buffer.data()) + end, buffer.size() - end, error);
        end += got;
        if (got != 0) break;
        if (Interrupted()) return kExitInterrupted;
        if (!error.empty()) return Refuse(error);
        const frame::ContainerSplitter::End how = splitter.Finish(end - pos);
        if (how == frame::ContainerSplitter::End::Plain) {
          plain = true;
          at_end = true;
          break;
        }
        if (how == frame::ContainerSplitter::End::CutFrame && in_wanted) {
          out.cut = true;
          return -1;
        }
        if (how == frame::ContainerSplitter::End::CutHeader || how == frame::ContainerSplitter::End::CutPrefix)
          return Refuse(name + ": " + frame::ContainerEndText(how) + " (frame " +
                        std::to_string(splitter.Frames() + 1) + ")");
        if (how == frame::ContainerSplitter::End::CutFrame)
          return Refuse(name + ": the container ends inside frame " + std::to_string(splitter.Frames()) +
                        ", before frame " + std::to_string(options.frame));
        return Refuse(name + " holds " + Count(splitter.Frames(), "frame", "frames") + ": there is no frame " +
                      std::to_string(options.frame));
      }
      case frame::ContainerSplitter::Event::Plain: plain = true; break;
      case frame::ContainerSplitter::Event::Header: {
        const std::string refusal = HeaderRefusal(s.width, options.width);
        if (!refusal.empty()) return Refuse(name + ": " + refusal);
        break;
      }
      case frame::ContainerSplitter::Event::FrameStart:
        in_wanted = s.frame == options.frame;
        if (in_wanted) {
          out.number = s.frame;
          out.declared = s.length;
        }
        break;
      case frame::ContainerSplitter::Event::FrameBytes:
        if (in_wanted) out.bytes.insert(out.bytes.end(), buffer.begin() + static_cast<std::ptrdiff_t>(pos - s.used),
                                        buffer.begin() + static_cast<std::ptrdiff_t>(pos));
        break;
      case frame::ContainerSplitter::Event::FrameEnd:
        if (in_wanted) return -1;
        break;
      case frame::ContainerSplitter::Event::Error:
        if (s.prefix == frame::PrefixCheck::Bad)
          return Refuse(name + ": the length of frame " + std::to_string(s.frame) +
                        " is not a number of at most 10 bytes and 64 bits");
        return Refuse(name + ": " + frame::HeaderCheckText(s.check));
    }
    if (plain) break;
  }
  // No container: the file's bytes are frame 1.
  if (options.frame != 1)
    return Refuse(name + " is no container: its bytes are one frame (frame 1): there is no frame " +
                  std::to_string(options.frame));
  out.number = 1;
  out.bytes.assign(buffer.begin() + static_cast<std::ptrdiff_t>(pos), buffer.begin() + static_cast<std::ptrdiff_t>(end));
  while (!at_end) {
    const std::size_t got = input.Read(reinterpret_cast<char*>(buffer.data()), buffer.size(), error);
    if (got == 0) break;
    out.bytes.insert(out.bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
  if (Interrupted()) return kExitInterrupted;
  if (!error.empty()) return Refuse(error);
  return -1;
}

// ---- The listing ------------------------------------------------------------

// The code's bits, first one first; a space between prefix and the rest.
std::string Bits(std::uint64_t bits, unsigned length, unsigned split) {
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    if (i == split && split != 0 && split != length) text.push_back(' ');
    text.push_back(((bits >> (length - 1 - i)) & 1) ? '1' : '0');
  }
  return text;
}

// The sample as the width's type shows it.
std::int64_t AsSample(std::uint64_t raw, unsigned width) {
  if (width == 8) return static_cast<std::uint8_t>(raw);
  if (width == 16) return static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
}

// Where a code starts: its byte, and its bit within the byte (from the least
// significant, the order bits are read in).
std::string BytePosition(std::size_t bit) { return std::to_string(bit / 8) + ":" + std::to_string(bit % 8); }

void Line(OutBuffer& out, std::size_t bit, const std::string& bits, const std::string& code,
          const std::string& step, const std::string& sample) {
  char text[256];
  std::snprintf(text, sizeof text, "%8zu  %8s  %-38s %-10s %12s %12s", bit, BytePosition(bit).c_str(), bits.c_str(),
                code.c_str(), step.c_str(), sample.c_str());
  std::string_view line = text;
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  out += line;
  out += '\n';
}

// A note under the bits column, about the code above it.
void Note(OutBuffer& out, const std::string& text) {
  out += "                    ^ ";
  out += text;
  out += '\n';
}

}  // namespace

int RunInspect(const InspectOptions& options) {
  Frame frame;
  std::string name;
  const int failed = options.binary ? FindBinaryFrame(options, frame, name) : FindHexFrame(options, frame, name);
  if (failed == kExitInterrupted) {
    WriteErr("morvela: interrupted");
    return kExitInterrupted;
  }
  if (failed >= 0) return failed;

  const std::vector<std::uint8_t>& bytes = frame.bytes;
  const unsigned width = options.width;
  const int w = static_cast<int>(width);
  const std::uint64_t mask = width == 32 ? 0xFFFFFFFFu : (std::uint64_t{1} << width) - 1;
  const std::size_t total = bytes.size() * 8;
  OutBuffer out;
  // Where the frame is, unless it is the command line's one frame.
  if (!options.text_argument)
    out += name + ": frame " + std::to_string(frame.number) +
           (frame.line != 0 ? " (line " + std::to_string(frame.line) + ")" : std::string()) + " of ";
  else if (frame.number != 1 || frame.line != 1)
    out += "frame " + std::to_string(frame.number) + " (line " + std::to_string(frame.line) + ") of ";
  else
    out += "frame of ";
  out += Count(bytes.size(), "byte", "bytes") + " (" + std::to_string(total) + " bits";
  if (frame.cut)
    out += "; the container ends inside it, after " + std::to_string(bytes.size()) + " of its " +
           std::to_string(frame.declared) + " bytes";
  out += ") at width " + std::to_string(width) +
         "; bits are read least significant first in each byte and shown in reading order\n";
  out += "     bit  byte:bit  bits                                   code               step       sample\n";

  std::uint64_t previous = 0;
  std::size_t bit = 0;
  std::size_t samples = 0, escapes = 0;
  std::string summary;
  int status = kExitOk;
  bool write_failed = false;
  for (;;) {
    if (out.size() >= kFlushBytes) {
      if (!WriteOut(out.data(), out.size()) || Interrupted()) {
        write_failed = true;
        break;
      }
      out.clear();
    }
    const delta::CodeInfo code = delta::ReadCode(bytes.data(), bytes.size(), bit, w);
    if (code.kind == delta::CodeKind::Class) {
      const unsigned prefix = code.length - static_cast<unsigned>(code.cls);
      previous = (previous + static_cast<std::uint64_t>(code.step)) & mask;
      Line(out, bit, Bits(code.bits, code.length, prefix), "class " + std::to_string(code.cls),
           (code.step >= 0 ? "+" : "") + std::to_string(code.step), std::to_string(AsSample(previous, width)));
      ++samples;
    } else if (code.kind == delta::CodeKind::Escape) {
      previous = code.raw & mask;
      Line(out, bit, Bits(code.bits, code.length, delta::kEscapePrefixBits), "escape", "",
           std::to_string(AsSample(previous, width)));
      ++samples;
      ++escapes;
    } else if (code.kind == delta::CodeKind::Invalid) {
      Line(out, bit, Bits(code.bits, code.length, 0), "invalid", "", "");
      std::string why;
      if (code.cls >= 0) {
        const int length = delta::kClassTable[code.cls].code_length;
        if (length == delta::EscapeLength(w))
          why = "these bits begin like class " + std::to_string(code.cls) + ", whose " + std::to_string(length) +
                "-bit codes have the escape code's length at width " + std::to_string(width) +
                ": there a decoder tests for the escape code only, so the class is beyond the width's reach";
        else
          why = "these bits begin like class " + std::to_string(code.cls) + ", whose codes are " +
                std::to_string(length) + " bits long: beyond the width's reach (a width-" + std::to_string(width) +
                " decoder reads at most " + std::to_string(delta::LongestCode(w)) + " bits for a code)";
      } else {
        why = "no code of the format begins with these " + std::to_string(code.length) + " bits";
      }
      Note(out, why);
      summary = "invalid code at bit " + std::to_string(bit) + ": decoding stops there with " +
                std::to_string(samples) + " samples";
      status = kExitNotOk;
      break;
    } else {
      // The data ends before another code: the bits left are the zero
      // padding of the last byte (at most 7 bits, all 0) or a code cut off.
      const std::size_t left = total - bit;
      const bool padding = frame::EndAt(bytes.data(), bytes.size(), bit) == frame::Outcome::Ok;
      const std::string count = Count(left, "bit", "bits");
      if (left != 0 && frame.cut) {
        Line(out, bit, Bits(code.bits, code.length, 0), "cut", "", "");
        Note(out, count + " left, then the file's end: the frame's other " +
                      Count(frame.declared - bytes.size(), "byte is", "bytes are") + " missing");
      } else if (left != 0 && padding) {
        Line(out, bit, Bits(code.bits, code.length, 0), "padding", "", "");
        Note(out, count + " left, all 0: the padding of the last byte");
      } else if (left != 0) {
        Line(out, bit, Bits(code.bits, code.length, 0), "cut", "", "");
        Note(out, count + " left: " + (left >= 8 ? "more than the padding of a byte" : "a 1 bit, so not padding") +
                      ": a code cut off by the frame's end");
      }
      if (frame.cut) {
        // Whatever its codes say, a frame the file's end cut short is truncated.
        summary = "truncated: the container ends inside the frame, after " + std::to_string(bytes.size()) +
                  " of its " + std::to_string(frame.declared) + " bytes; " + std::to_string(samples) +
                  " samples before the cut";
        status = kExitNotOk;
      } else if (padding) {
        summary = "ok: " + std::to_string(samples) + " samples";
      } else {
        summary = "truncated at bit " + std::to_string(bit) + " (" + count + " left): the frame ends inside a code, " +
                  std::to_string(samples) + " samples before it";
        status = kExitNotOk;
      }
      break;
    }
    bit += code.length;
  }
  if (!write_failed) {
    out += "summary: " + summary + " (" + Count(escapes, "escape", "escapes") + "), " + std::to_string(bit) +
           " of " + std::to_string(total) + " bits in codes\n";
    WriteOut(out.data(), out.size());
  }
  if (OutputClosed()) return kExitOutputClosed;
  return StatusAfterOutput(status);
}

}  // namespace morvela_cli
