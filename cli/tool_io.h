// Input and output of the tool: files read in chunks, standard output written
// in whole records (to a file with -o, completed under a temporary name), and
// the interruption flag set by SIGINT/SIGTERM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace morvela_cli {

// Standard input's one name, in messages and in records: "-" on the command
// line (or no file at all) reads it.
inline constexpr const char* kStdinName = "<stdin>";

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
  // How the input is named in messages (its path with any invisible or
  // control character escaped; kStdinName for standard input).
  const std::string& DisplayName() const { return display_; }
  // How the input is named in records (its path as given; kStdinName for
  // standard input).
  const std::string& RecordName() const { return record_; }

 private:
  std::string QuotedName() const;  // 'path' (escaped), or kStdinName
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::uint64_t size_ = 0;
  bool regular_ = false;
  std::string display_;
  std::string record_;
};

// The name of `path` in records: kStdinName for "-", else the path.
inline std::string RecordNameOf(const std::string& path) { return path == "-" ? kStdinName : path; }

// Opens each of `paths` once, so that a command fails before it writes
// anything when one of them cannot be read: names the first that fails on
// standard error and returns false. Adds their sizes to `total`.
bool ProbeInputs(const std::vector<std::string>& paths, std::uint64_t& total);

// -o FILE: what the command writes to standard output goes to FILE instead.
// A regular file (new, or one that is there) is written under a temporary
// name in its folder and takes its name only when the command has completed:
// a run that fails or is interrupted never leaves part of an output under
// that name. The file gets the permissions of a new file (0666 less the
// umask); a symbolic link keeps pointing to it. A device or a named pipe is
// written in place; a directory is refused.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // a file not finished is removed

  // Sends standard output to `path`. On failure names the reason on
  // standard error and returns false.
  bool Open(const std::string& path);
  // The command has ended: with `keep` the file is completed (flushed to the
  // disk, then renamed to its name), otherwise it is removed. False (with
  // the reason on standard error) when it cannot be completed.
  bool Finish(bool keep);

 private:
  void Discard();
  std::string target_;  // the file's final name
  std::string temp_;    // the temporary name it is written under ("" when written in place)
  bool existed_ = false;  // a file had the name before
  bool open_ = false;
};

// Standard output, written only through WriteOut, in whole pieces.
// Returns false when the output is gone (a closed pipe) or failed; the reason
// is then in OutputError(), and OutputName() names the output.
bool WriteOut(const char* data, std::size_t size);
inline bool WriteOut(const std::string& text) { return WriteOut(text.data(), text.size()); }
const std::string& OutputError();
bool OutputClosed();  // the reader went away (broken pipe): stop quietly
// The output is a file given with -o: it is kept only if the command completes.
bool OutputIsFile();
// "standard output", or the -o file's name quoted.
const std::string& OutputName();
// The message for a failed output: "morvela: cannot write to standard
// output: No space left on device", "morvela: cannot write 'out.csv': ...".
std::string OutputFailure();

// Standard error: one message line at a time.
void WriteErr(const std::string& line);

// Prepares the process: a standard stream that is closed is held by a
// descriptor that cannot be used for it (so that writing to a closed
// standard output fails, and no file the tool opens takes its place),
// binary standard streams, SIGPIPE ignored (a closed pipe shows as a failed
// write), SIGINT and SIGTERM only set the flag below.
void SetUpProcess();
bool Interrupted();

// Something (a file, a folder, a device) has that name.
bool PathExists(const std::string& path);

bool StdoutIsTerminal();
bool StderrIsTerminal();

}  // namespace morvela_cli
