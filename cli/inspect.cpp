// morvela inspect: one frame code by code, for a person hunting a bad frame.
// The reading of each code comes from the codec core's code reader, which
// follows the decoder's recognition rules exactly.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "delta/code_reader.h"
#include "delta/delta_code.h"
#include "delta/frame/outcome.h"
#include "delta/frame/text.h"
#include "text_lines.h"
#include "tool_io.h"

namespace morvela_cli {
namespace {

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

std::string Line(const std::string& bit, const std::string& bits, const std::string& code, const std::string& step,
                 const std::string& sample) {
  char text[256];
  std::snprintf(text, sizeof text, "%8s  %-38s %-10s %12s %12s", bit.c_str(), bits.c_str(), code.c_str(), step.c_str(), sample.c_str());
  std::string line = text;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

}  // namespace

int RunInspect(unsigned width, const std::string& hex) {
  std::vector<std::uint8_t> bytes(hex.size() / 2 + 1);
  delta::frame::HexLine::Report report{};
  const delta::frame::LineKind kind = delta::frame::ParseHexLine(hex.data(), hex.size(), bytes.data(), &report);
  if (kind == delta::frame::LineKind::Skip) {
    WriteErr("morvela inspect: the frame is empty (give its bytes as hexadecimal text)");
    return kExitFailure;
  }
  if (kind == delta::frame::LineKind::Error) {
    WriteErr("morvela inspect: column " + std::to_string(report.column) + ": " + HexErrorMessage(report));
    return kExitFailure;
  }
  bytes.resize(static_cast<std::size_t>(report.bytes));
  const int w = static_cast<int>(width);
  const std::uint64_t mask = width == 32 ? 0xFFFFFFFFu : (std::uint64_t{1} << width) - 1;
  const std::size_t total = bytes.size() * 8;
  std::string out = "frame of " + std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte (" : " bytes (") + std::to_string(total) +
                    " bits) at width " + std::to_string(width) + "; bits are read least significant first in "
                    "each byte and shown in reading order\n";
  out += Line("bit", "bits", "code", "step", "sample");
  std::uint64_t previous = 0;
  std::size_t bit = 0;
  std::size_t samples = 0, escapes = 0;
  std::string summary;
  int status = kExitOk;
  for (;;) {
    const delta::CodeInfo code = delta::ReadCode(bytes.data(), bytes.size(), bit, w);
    if (code.kind == delta::CodeKind::Class) {
      const unsigned prefix = code.length - static_cast<unsigned>(code.cls);
      previous = (previous + static_cast<std::uint64_t>(code.step)) & mask;
      out += Line(std::to_string(bit), Bits(code.bits, code.length, prefix), "class " + std::to_string(code.cls),
                  (code.step >= 0 ? "+" : "") + std::to_string(code.step), std::to_string(AsSample(previous, width)));
      ++samples;
    } else if (code.kind == delta::CodeKind::Escape) {
      previous = code.raw & mask;
      out += Line(std::to_string(bit), Bits(code.bits, code.length, delta::kEscapePrefixBits), "escape", "",
                  std::to_string(AsSample(previous, width)));
      ++samples;
      ++escapes;
    } else if (code.kind == delta::CodeKind::Invalid) {
      out += Line(std::to_string(bit), Bits(code.bits, code.length, 0), "invalid", "", "");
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
      out += "          ^ " + why + "\n";
      summary = "invalid code at bit " + std::to_string(bit) + ": decoding stops there with " +
                std::to_string(samples) + " samples";
      status = kExitNotOk;
      break;
    } else {
      // The data ends before another code: the bits left are the zero
      // padding of the last byte (at most 7 bits, all 0) or a code cut off.
      const std::size_t left = total - bit;
      const bool padding = delta::frame::EndAt(bytes.data(), bytes.size(), bit) == delta::frame::Outcome::Ok;
      const std::string count = std::to_string(left) + (left == 1 ? " bit" : " bits");
      if (left != 0 && padding) {
        out += Line(std::to_string(bit), Bits(code.bits, code.length, 0), "padding", "", "") + "          ^ " +
               count + " left, all 0: the padding of the last byte\n";
      } else if (left != 0) {
        out += Line(std::to_string(bit), Bits(code.bits, code.length, 0), "cut", "", "") + "          ^ " + count +
               " left: " + (left >= 8 ? "more than the padding of a byte" : "a 1 bit, so not padding") +
               ": a code cut off by the frame's end\n";
      }
      if (padding) {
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
  out += "summary: " + summary + " (" + std::to_string(escapes) + " escapes), " + std::to_string(bit) + " of " +
         std::to_string(total) + " bits in codes\n";
  if (!WriteOut(out)) return OutputClosed() ? kExitOutputClosed : kExitFailure;
  return status;
}

}  // namespace morvela_cli
