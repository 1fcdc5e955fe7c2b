// morvela encode: series of integers (one a line) to frames: lines of
// hexadecimal text, a container of frames, or the bare bytes of one series.
//
// Series N becomes output frame N (docs/frames.md): the first series that
// cannot be encoded stops the run, so that no frame is ever dropped from the
// middle of the output and the ones after it shifted.
#include <algorithm>
#include <string>
#include <vector>

#include "chunk_reader.h"
#include "commands.h"
#include "delta/frame/container.h"
#include "delta/frame/text.h"
#include "morvela_codec.h"
#include "text_lines.h"
#include "tool_io.h"

namespace morvela_cli {
namespace {

std::string RangeOf(unsigned width) {
  if (width == 8) return "0..255";
  if (width == 16) return "-32768..32767";
  return "-2147483648..2147483647";
}

void AppendHex(std::string& out, const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t start = out.size();
  out.resize(start + 2 * size);
  char* p = out.data() + start;
  for (std::size_t i = 0; i < size; ++i) {
    *p++ = kDigits[bytes[i] >> 4];
    *p++ = kDigits[bytes[i] & 15];
  }
}

std::string Frames(std::uint64_t n) { return n == 1 ? "1 frame" : std::to_string(n) + " frames"; }

}  // namespace

int RunEncode(const EncodeOptions& options) {
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  // Every input must open before anything is written.
  std::uint64_t total = 0;
  if (!ProbeInputs(files, total)) return kExitFailure;
  int status = kExitOk;
  std::vector<std::int64_t> values;
  std::vector<std::uint8_t> frame;
  std::string chunk;
  std::string out;
  std::string single;          // --format stream: the one series' bytes, written at the end
  std::uint64_t series = 0;    // series read, over all inputs: series N is output frame N
  std::uint64_t written = 0;   // frames encoded
  bool stop = false;
  if (options.output == EncodeOutput::Container) {
    std::uint8_t header[delta::frame::kContainerHeaderSize];
    delta::frame::WriteContainerHeader(header, static_cast<int>(options.width));
    out.append(reinterpret_cast<const char*>(header), sizeof header);
  }
  // Stops the run at a series that is not encoded.
  auto fail = [&](const std::string& message, int code) {
    WriteErr(message);
    // (With -o the file is not kept: the end of the run says so.)
    if (options.output != EncodeOutput::Stream && !OutputIsFile())
      WriteErr("morvela encode: stopped at series " + std::to_string(series) + ": " +
               (written == 0 ? std::string("no frame written") : Frames(written) + " written before it") +
               ", nothing after it");
    else if (options.output != EncodeOutput::Stream)
      WriteErr("morvela encode: stopped at series " + std::to_string(series));
    status = std::max(status, code);
    stop = true;
  };

  for (const std::string& path : files) {
    if (stop) break;
    Input input;
    std::string error;
    if (!input.Open(path, error)) {
      WriteErr("morvela: " + error);
      status = kExitFailure;
      continue;
    }
    ChunkReader reader(input, std::size_t{1} << 20);
    std::uint64_t line_number = 0;
    while (!stop && reader.Next(chunk) == ChunkReader::Chunk::Lines) {
      std::string_view text = chunk;
      while (!stop && !text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        if (values.size() < (line.size() + 1) / 2 + 1) values.resize((line.size() + 1) / 2 + 1);
        const delta::frame::SeriesReport parsed = delta::frame::ParseSeriesLine(line.data(), line.size(), values.data());
        if (parsed.kind == delta::frame::LineKind::Skip) continue;
        ++series;
        const std::string where = input.DisplayName() + ":" + std::to_string(line_number) + ":";
        const std::string which = " (series " + std::to_string(series) + ")";
        if (options.output == EncodeOutput::Stream && series == 2) {
          fail(where + " --format stream writes one series, and this is a second one: use --format bin for a "
                       "container of many",
               kExitFailure);
          break;
        }
        if (parsed.kind == delta::frame::LineKind::Error) {
          fail(where + std::to_string(parsed.column) + ": " + SeriesErrorMessage(line, parsed) + which, kExitNotOk);
          break;
        }
        frame.resize(morvela_encode_bound(options.width, parsed.count) + 1);
        std::size_t size = 0;
        std::size_t bad = 0;
        const morvela_status result = morvela_encode_values(options.width, values.data(), parsed.count,
                                                            frame.data(), frame.size(), &size, &bad);
        if (result == MORVELA_ERROR_RANGE) {
          fail(where + std::to_string(ValueColumn(line, bad)) + ": " + std::to_string(values[bad]) +
                   " is out of range for width " + std::to_string(options.width) + " (" + RangeOf(options.width) +
                   ")" + which,
               kExitNotOk);
          break;
        }
        if (result != MORVELA_OK) {
          fail(where + " " + morvela_status_string(result) + which, kExitNotOk);
          break;
        }
        ++written;
        switch (options.output) {
          case EncodeOutput::Hex:
            AppendHex(out, frame.data(), size);
            out.push_back('\n');
            break;
          case EncodeOutput::Container: {
            std::uint8_t prefix[delta::frame::kMaxLengthPrefix];
            const std::size_t n = delta::frame::WriteFrameLength(size, prefix);
            out.append(reinterpret_cast<const char*>(prefix), n);
            out.append(reinterpret_cast<const char*>(frame.data()), size);
            break;
          }
          case EncodeOutput::Stream: single.assign(reinterpret_cast<const char*>(frame.data()), size); break;
        }
      }
      // The frames before a failed series are written too.
      if (!WriteOut(out) || Interrupted()) stop = true;
      out.clear();
    }
    if (!reader.error().empty()) {
      WriteErr("morvela: " + reader.error());
      status = kExitFailure;
      stop = true;
    }
  }
  if (!stop) {
    if (options.output == EncodeOutput::Stream) {
      if (series == 0) {
        WriteErr("morvela encode: --format stream writes one series, and the input holds none");
        status = kExitFailure;
      } else {
        WriteOut(single);
      }
    } else {
      WriteOut(out);  // a container of no frame: its header
    }
  }
  if (OutputClosed()) return kExitOutputClosed;
  return StatusAfterOutput(status);
}

}  // namespace morvela_cli
