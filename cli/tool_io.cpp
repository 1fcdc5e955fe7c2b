#include "tool_io.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace morvela_cli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
std::string g_output_error;
bool g_output_closed = false;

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
    display_ = "<stdin>";
  } else {
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
      error = "cannot open '" + path + "': " + std::strerror(errno);
      return false;
    }
    owned_ = true;
    display_ = path;
  }
#ifdef _WIN32
  struct _stat64 info {};
  if (_fstat64(_fileno(file_), &info) == 0) {
#else
  struct stat info {};
  if (fstat(fileno(file_), &info) == 0) {
#endif
    if (S_ISDIR(info.st_mode)) {
      error = "cannot read '" + path + "': it is a directory";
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

std::size_t Input::Read(char* buffer, std::size_t size, std::string& error) {
#ifdef _WIN32
  const std::size_t n = std::fread(buffer, 1, size, file_);
  if (n == 0 && std::ferror(file_)) {
    if (!Interrupted()) error = "cannot read '" + display_ + "': " + std::strerror(errno);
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
    error = "cannot read '" + display_ + "': " + std::strerror(errno);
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

void WriteErr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void SetUpProcess() {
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

#ifdef _WIN32
bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
#else
bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }
bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }
#endif

}  // namespace morvela_cli
