// Runs the built tool as a user would: arguments, standard input from a
// string, standard output and error captured, exit status returned.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace cli_testing {

struct Result {
  std::string out;
  std::string err;
  int status;  // exit status, or 128 + signal
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A scratch folder of the test's own, removed with it.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvela-cli-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  std::filesystem::path dir_;
};

// Starts `argv` (a path, then its arguments) with standard input empty and
// the two outputs into files; returns its process id.
inline pid_t StartProgram(const std::vector<std::string>& args, const std::string& out_path,
                          const std::string& err_path) {
  std::vector<std::string> argv_text = args;
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// Starts the tool with `args`, standard input from `stdin_path` and the two
// outputs into files (standard output closed when `out_path` is empty; an
// existing file such as /dev/full opened as it is), in folder `dir` when
// one is given; returns its process id.
inline pid_t Start(const std::vector<std::string>& args, const std::string& stdin_path, const std::string& out_path,
                   const std::string& err_path, const std::string& dir = "") {
  std::vector<std::string> argv_text{MORVELA_TOOL};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  if (out_path.empty())
    posix_spawn_file_actions_addclose(&actions, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs the tool with standard output sent to `out_path` ("" closed): its
// standard error and exit status (the output is wherever it went).
inline Result RunToolTo(const std::vector<std::string>& args, const std::string& input, const std::string& out_path,
                        const std::string& dir = "") {
  Scratch scratch;
  WriteFile(scratch / "in", input);
  const pid_t pid = Start(args, (scratch / "in").string(), out_path, (scratch / "err").string(), dir);
  if (pid < 0) return {"", "cannot start the tool", -1};
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  return {"", ReadFile(scratch / "err"), StatusOf(wait_status)};
}

// Runs the tool in folder `dir` (the test's own when empty).
inline Result RunTool(const std::vector<std::string>& args, const std::string& input = "", const std::string& dir = "") {
  Scratch scratch;
  WriteFile(scratch / "in", input);
  const pid_t pid =
      Start(args, (scratch / "in").string(), (scratch / "out").string(), (scratch / "err").string(), dir);
  if (pid < 0) return {"", "cannot start the tool", -1};
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  return {ReadFile(scratch / "out"), ReadFile(scratch / "err"), StatusOf(wait_status)};
}

}  // namespace cli_testing
