// The three subcommands of the tool, each returning the process exit status:
// 0 every frame ok, 1 some frame or line was not, 2 usage error or an input
// or output that failed (named on standard error), 130 interrupted, 141 the
// output was closed by its reader.
#pragma once

#include <cstddef>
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

struct DecodeOptions {
  unsigned width = 8;
  std::vector<std::string> files;  // "-" is standard input; empty means standard input
  bool binary = false;             // --input bin: each file is one stream
  std::optional<std::size_t> count;
  Format format = Format::Ndjson;
  unsigned threads = 1;
  bool progress = false;           // draw the progress line (standard error is a terminal)
};

struct EncodeOptions {
  unsigned width = 8;
  std::vector<std::string> files;
  bool binary = false;  // --format bin
};

// The exit status of a command once its output is written: a write error or
// an interrupt (each named on standard error) overrides `status`.
inline int StatusAfterOutput(int status) {
  if (!OutputError().empty()) {
    WriteErr("morvela: cannot write the output: " + OutputError());
    return kExitFailure;
  }
  if (Interrupted()) {
    WriteErr("morvela: interrupted");
    return kExitInterrupted;
  }
  return status;
}

int RunDecode(const DecodeOptions& options);
int RunEncode(const EncodeOptions& options);
int RunInspect(unsigned width, const std::string& hex);

}  // namespace morvela_cli
