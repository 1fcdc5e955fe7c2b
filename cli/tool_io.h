// Input and output of the tool: files read in chunks, standard output written
// in whole records, and the interruption flag set by SIGINT/SIGTERM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace morvela_cli {

// One input: a named file or standard input ("-"), read in binary.
class Input {
 public:
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  // Opens `path` ("-" is standard input). On failure returns false and puts
  // the reason in `error`.
  bool Open(const std::string& path, std::string& error);
  // Reads up to `size` bytes; returns the count, 0 at the end. On a read
  // error returns 0 and sets `error`.
  std::size_t Read(char* buffer, std::size_t size, std::string& error);
  // The input's size when it is a regular file, else 0.
  std::uint64_t Size() const { return size_; }
  // A regular file: it can be opened and read again from its start (not a
  // pipe, a terminal or a device).
  bool Regular() const { return regular_; }
  // How the input is named in messages, and in records.
  const std::string& DisplayName() const { return display_; }

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::uint64_t size_ = 0;
  bool regular_ = false;
  std::string display_;
};

// Opens each of `paths` once, so that a command fails before it writes
// anything when one of them cannot be read: names the first that fails on
// standard error and returns false. Adds their sizes to `total`.
bool ProbeInputs(const std::vector<std::string>& paths, std::uint64_t& total);

// Standard output, written only through WriteOut, in whole pieces.
// Returns false when the output is gone (a closed pipe) or failed; the reason
// is then in OutputError().
bool WriteOut(const char* data, std::size_t size);
inline bool WriteOut(const std::string& text) { return WriteOut(text.data(), text.size()); }
const std::string& OutputError();
bool OutputClosed();  // the reader went away (broken pipe): stop quietly

// Standard error: one message line at a time.
void WriteErr(const std::string& line);

// Prepares the process: binary standard streams, SIGPIPE ignored (a closed
// pipe shows as a failed write), SIGINT and SIGTERM only set the flag below.
void SetUpProcess();
bool Interrupted();

bool StdoutIsTerminal();
bool StderrIsTerminal();

}  // namespace morvela_cli
