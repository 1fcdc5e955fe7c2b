// morvela encode: series of integers (one a line) to frames, as hexadecimal
// lines or as bytes.
#include <algorithm>
#include <string>
#include <vector>

#include "chunk_reader.h"
#include "commands.h"
#include "tool_io.h"
#include "line_parsers.h"
#include "morvela_codec.h"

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

}  // namespace

int RunEncode(const EncodeOptions& options) {
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  // Every input must open before anything is written.
  std::uint64_t total = 0;
  if (!ProbeInputs(files, total)) return kExitFailure;
  int status = kExitOk;
  std::vector<std::int64_t> values;
  std::vector<std::size_t> columns;
  std::vector<std::uint8_t> frame;
  std::string chunk;
  std::string out;
  bool stop = false;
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
    while (!stop && reader.Next(chunk)) {
      std::string_view text = chunk;
      while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        const std::string where = input.DisplayName() + ":" + std::to_string(line_number) + ":";
        const LineResult parsed = ParseValuesLine(line, values, columns);
        if (parsed.kind == LineKind::Skip) continue;
        if (parsed.kind == LineKind::Error) {
          WriteErr(where + std::to_string(parsed.column) + ": " + parsed.message);
          status = std::max(status, kExitNotOk);
          continue;
        }
        frame.resize(morvela_encode_bound(options.width, values.size()) + 1);
        std::size_t written = 0;
        std::size_t bad = 0;
        const morvela_status result = morvela_encode_values(options.width, values.data(), values.size(),
                                                            frame.data(), frame.size(), &written, &bad);
        if (result == MORVELA_ERROR_RANGE) {
          WriteErr(where + std::to_string(columns[bad]) + ": " + std::to_string(values[bad]) +
                   " is out of range for width " + std::to_string(options.width) + " (" + RangeOf(options.width) +
                   "); no frame for this line");
          status = std::max(status, kExitNotOk);
          continue;
        }
        if (result != MORVELA_OK) {
          WriteErr(where + " " + morvela_status_string(result));
          status = std::max(status, kExitNotOk);
          continue;
        }
        if (options.binary) {
          out.append(reinterpret_cast<const char*>(frame.data()), written);
        } else {
          AppendHex(out, frame.data(), written);
          out.push_back('\n');
        }
      }
      if (!WriteOut(out) || Interrupted()) stop = true;
      out.clear();
    }
    if (!reader.error().empty()) {
      WriteErr("morvela: " + reader.error());
      status = kExitFailure;
    }
  }
  if (OutputClosed()) return kExitOutputClosed;
  return StatusAfterOutput(status);
}

}  // namespace morvela_cli
