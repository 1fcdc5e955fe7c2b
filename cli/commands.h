// The three subcommands of the tool, each returning the process exit status:
// 0 every frame ok, 1 some frame was not or a series could not be encoded, 2
// usage error, an input that failed or was refused, or an output that failed
// (named on standard error), 130 interrupted, 141 the output was closed by
// its reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records.h"
#include "tool_io.h"

namespace morvela_cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitNotOk = 1;
inline constexpr int kExitFailure = 2;
inline constexpr int kExitInterrupted = 130;
inline constexpr int kExitOutputClosed = 141;

// The outcomes whose records are written (--outcome, --only-bad): one bit
// each, 1 << Outcome.
constexpr unsigned OutcomeBit(Outcome outcome) { return 1u << static_cast<unsigned>(outcome); }
inline constexpr unsigned kEveryOutcome = OutcomeBit(Outcome::Ok) | OutcomeBit(Outcome::Truncated) |
                                          OutcomeBit(Outcome::Invalid) | OutcomeBit(Outcome::Short) |
                                          OutcomeBit(Outcome::Error);

struct DecodeOptions {
  unsigned width = 8;
  std::vector<std::string> files;  // "-" is standard input; empty means standard input
  bool binary = false;             // --input bin: each file is a container, or one plain stream
  std::optional<std::size_t> count;
  Format format = Format::Ndjson;
  unsigned threads = 1;            // at most MORVELA_MAX_THREADS
  unsigned outcomes = kEveryOutcome;  // records are written for frames of these outcomes only
  bool progress = false;           // draw the progress line (standard error is a terminal)
  bool notes = true;               // notes about single frames on standard error (not with -q)
  bool summary = false;            // the summary line on standard error at the end
};

enum class EncodeOutput : std::uint8_t {
  Hex,        // one line of hexadecimal text a frame
  Container,  // a container of the frames (docs/frames.md)
  Stream,     // the bytes of the one series of the input, bare
};

struct EncodeOptions {
  unsigned width = 8;
  std::vector<std::string> files;
  EncodeOutput output = EncodeOutput::Hex;
};

// The exit status of a command once its output is written: a write error or
// an interrupt (each named on standard error) overrides `status`.
inline int StatusAfterOutput(int status) {
  if (!OutputError().empty()) {
    WriteErr(OutputFailure());
    return kExitFailure;
  }
  if (Interrupted()) {
    WriteErr("morvela: interrupted");
    return kExitInterrupted;
  }
  return status;
}

struct InspectOptions {
  unsigned width = 8;
  std::string input = "-";     // a file, "-" for standard input, or the frame itself (text_argument)
  bool text_argument = false;  // `input` is the frame as hexadecimal text
  bool binary = false;         // --input bin: a container, or one plain stream
  std::uint64_t frame = 1;     // which frame of the input, numbered as by decode
};

int RunDecode(const DecodeOptions& options);
int RunEncode(const EncodeOptions& options);
int RunInspect(const InspectOptions& options);

}  // namespace morvela_cli
