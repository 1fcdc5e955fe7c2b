#include "tool_io.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <climits>
#include <unistd.h>
#endif

#include "text_lines.h"

namespace morvela_cli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
std::string g_output_error;
bool g_output_closed = false;
std::string g_output_name = "standard output";
bool g_output_is_file = false;  // -o FILE

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

}  // namespace

Input::~Input() {
  if (owned_ && file_ != nullptr) std::fclose(file_);
}

bool ProbeInputs(const std::vector<std::string>& paths, std::uint64_t& total) {
  for (const std::string& path : paths) {
    Input probe;
    std::string error;
    if (!probe.Open(path, error)) {
      WriteErr("morvela: " + error);
      return false;
    }
    total += probe.Size();
  }
  return true;
}

bool Input::Open(const std::string& path, std::string& error) {
  if (path == "-") {
    file_ = stdin;
    owned_ = false;
    display_ = kStdinName;
    record_ = kStdinName;
  } else {
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
      error = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
      return false;
    }
    owned_ = true;
    display_ = Visible(path);
    record_ = path;
  }
#ifdef _WIN32
  struct _stat64 info {};
  if (_fstat64(_fileno(file_), &info) == 0) {
#else
  struct stat info {};
  if (fstat(fileno(file_), &info) == 0) {
#endif
    if (S_ISDIR(info.st_mode)) {
      error = "cannot read " + Quoted(path) + ": it is a directory";
      return false;
    }
    if (S_ISREG(info.st_mode)) {
      regular_ = true;
      size_ = static_cast<std::uint64_t>(info.st_size);
    }
  }
#ifdef _WIN32
  // The tool reads in large chunks of its own: no second buffer.
  std::setvbuf(file_, nullptr, _IONBF, 0);
#endif
  return true;
}

std::string Input::QuotedName() const { return owned_ ? Quoted(record_) : std::string(kStdinName); }

std::size_t Input::Read(char* buffer, std::size_t size, std::string& error) {
#ifdef _WIN32
  const std::size_t n = std::fread(buffer, 1, size, file_);
  if (n == 0 && std::ferror(file_)) {
    if (!Interrupted()) error = "cannot read " + QuotedName() + ": " + std::strerror(errno);
    std::clearerr(file_);
  }
  return n;
#else
  // One read(2): a pipe or a terminal hands over what has come so far.
  for (;;) {
    const ssize_t n = ::read(fileno(file_), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) {
      if (Interrupted()) return 0;
      continue;
    }
    error = "cannot read " + QuotedName() + ": " + std::strerror(errno);
    return 0;
  }
#endif
}

bool WriteOut(const char* data, std::size_t size) {
  if (g_output_closed || !g_output_error.empty()) return false;
#ifdef _WIN32
  if (size != 0 && (std::fwrite(data, 1, size, stdout) != size || std::fflush(stdout) != 0)) {
    g_output_error = std::strerror(errno);
    return false;
  }
  return true;
#else
  // A signal may interrupt the write after part of the data: go on with the
  // rest, so that the record stays whole.
  while (size != 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) {
        g_output_closed = true;
      } else {
        g_output_error = std::strerror(errno);
      }
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
#endif
}

const std::string& OutputError() { return g_output_error; }
bool OutputClosed() { return g_output_closed; }
bool OutputIsFile() { return g_output_is_file; }
const std::string& OutputName() { return g_output_name; }

// ---- -o FILE ----------------------------------------------------------------

namespace {

// Where the last folder separator of `path` is (npos when it has none).
std::size_t LastSeparator(const std::string& path) {
#ifdef _WIN32
  return path.find_last_of("/\\");
#else
  return path.find_last_of('/');
#endif
}

std::string Dirname(const std::string& path) {
  const std::size_t slash = LastSeparator(path);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Basename(const std::string& path) {
  const std::size_t slash = LastSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithSeparator(const std::string& path) {
  if (path.empty()) return false;
#ifdef _WIN32
  return path.back() == '/' || path.back() == '\\';
#else
  return path.back() == '/';
#endif
}

void OutputFailed(const std::string& name, const std::string& why) { WriteErr("morvela: cannot write " + name + ": " + why); }


}  // namespace

OutputFile::~OutputFile() {
  if (open_) Discard();
}

bool OutputFile::Open(const std::string& path) {
  const std::string name = Quoted(path);
  if (path.empty()) {
    WriteErr("morvela: -o/--output needs a file name");
    return false;
  }
  if (EndsWithSeparator(path)) {
    OutputFailed(name, "the name ends with a separator: it names a directory");
    return false;
  }
  std::string target = path;
  bool in_place = false;
#ifdef _WIN32
  struct _stat64 info {};
  if (_stat64(path.c_str(), &info) == 0) {
#else
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
#endif
    if (S_ISDIR(info.st_mode)) {
      OutputFailed(name, "it is a directory");
      return false;
    }
    if (!S_ISREG(info.st_mode)) {
      in_place = true;  // a device or a named pipe: nothing to rename
    } else {
#ifndef _WIN32
      // Through a symbolic link: the file it points to is replaced, the link stays.
      char resolved[PATH_MAX];
      if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
#endif
      existed_ = true;
    }
  } else if (errno != ENOENT) {
    OutputFailed(name, std::strerror(errno));
    return false;
  } else {
#ifndef _WIN32
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0) {
      OutputFailed(name, "it is a symbolic link to nothing");
      return false;
    }
#endif
  }

  int fd = -1;
  if (in_place) {
#ifdef _WIN32
    fd = _open(path.c_str(), _O_WRONLY | _O_BINARY);
#else
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
#endif
    if (fd < 0) {
      OutputFailed(name, std::strerror(errno));
      return false;
    }
  } else {
    // A new name in the same folder (a rename does not cross file systems),
    // created only if nothing is there (no other file or link is followed).
    const std::string stem = Dirname(target) + "/." + Basename(target) + ".";
#ifdef _WIN32
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temp_ = stem + std::to_string(_getpid()) + "-" + std::to_string(GetTickCount() + attempt) + ".tmp";
      fd = _open(temp_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
      if (fd < 0 && errno != EEXIST) break;
    }
#else
    std::string pattern = stem + "XXXXXX";
    fd = mkstemp(pattern.data());
    temp_ = pattern;
#endif
    if (fd < 0) {
      temp_.clear();
      WriteErr("morvela: cannot create " + name + ": " + std::strerror(errno));
      return false;
    }
#ifndef _WIN32
    // mkstemp makes the file private (0600): give it a new file's permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
#endif
  }
#ifdef _WIN32
  const bool moved = _dup2(fd, _fileno(stdout)) == 0;
  _close(fd);
#else
  const bool moved = dup2(fd, STDOUT_FILENO) >= 0;
  close(fd);
#endif
  target_ = target;
  open_ = true;
  if (!moved) {
    OutputFailed(name, std::strerror(errno));
    Discard();
    return false;
  }
  g_output_name = name;
  g_output_is_file = true;
  return true;
}

void OutputFile::Discard() {
  open_ = false;
#ifdef _WIN32
  _close(_fileno(stdout));
  if (!temp_.empty()) _unlink(temp_.c_str());
#else
  close(STDOUT_FILENO);
  if (!temp_.empty()) unlink(temp_.c_str());
#endif
}

bool OutputFile::Finish(bool keep) {
  if (!open_) return true;
  if (!keep) {
    Discard();
    if (!temp_.empty())
      WriteErr("morvela: " + g_output_name + (existed_ ? " is left as it was" : " is not created") +
               ": the run did not complete");
    return true;
  }
  open_ = false;
  std::string error;
#ifdef _WIN32
  if (_commit(_fileno(stdout)) != 0 && !temp_.empty()) error = std::strerror(errno);
  if (_close(_fileno(stdout)) != 0 && error.empty()) error = std::strerror(errno);
  if (error.empty() && !temp_.empty() &&
      !MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = "cannot rename " + Quoted(temp_) + " to it (error " + std::to_string(GetLastError()) + ")";
  if (!error.empty() && !temp_.empty()) _unlink(temp_.c_str());
#else
  // On the disk before it takes its name: a crash leaves the old file or the
  // whole new one under that name, never a part.
  if (!temp_.empty() && fsync(STDOUT_FILENO) != 0 && errno != EINVAL) error = std::strerror(errno);
  if (close(STDOUT_FILENO) != 0 && error.empty() && errno != EINTR) error = std::strerror(errno);
  if (error.empty() && !temp_.empty() && rename(temp_.c_str(), target_.c_str()) != 0)
    error = "cannot rename " + Quoted(temp_) + " to it: " + std::strerror(errno);
  if (!error.empty() && !temp_.empty()) unlink(temp_.c_str());
#endif
  if (!error.empty()) {
    OutputFailed(g_output_name, error);
    return false;
  }
  return true;
}

std::string OutputFailure() {
  return std::string("morvela: cannot write ") + (g_output_is_file ? "" : "to ") + g_output_name + ": " +
         g_output_error;
}

void WriteErr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void SetUpProcess() {
#ifndef _WIN32
  // A closed standard stream gets /dev/null opened the other way round:
  // writing to a closed standard output then fails (EBADF) as it would have,
  // and a file opened later cannot take descriptor 0, 1 or 2.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
#endif
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
#else
  std::signal(SIGPIPE, SIG_IGN);
  // No SA_RESTART: a blocking read returns, so the flag is seen at once.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
#endif
}

bool Interrupted() { return g_interrupted != 0; }

bool PathExists(const std::string& path) {
#ifdef _WIN32
  struct _stat64 info {};
  return _stat64(path.c_str(), &info) == 0;
#else
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
#endif
}

#ifdef _WIN32
bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
#else
bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }
bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }
#endif

}  // namespace morvela_cli
