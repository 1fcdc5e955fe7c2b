// LoadLibraryA, GetProcAddress and FreeLibrary over dlopen, dlsym and dlclose.
#include "loading/dynamic_library.h"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace loading {

namespace {

bool EndsWithDll(const std::string& name) {
  if (name.size() < 4) return false;
  const std::string tail = name.substr(name.size() - 4);
  return tail[0] == '.' && (tail[1] == 'd' || tail[1] == 'D') && (tail[2] == 'l' || tail[2] == 'L') &&
         (tail[3] == 'l' || tail[3] == 'L');
}

std::string::size_type LastSeparator(const std::string& name) { return name.find_last_of("/\\"); }

// What the library search path (LD_LIBRARY_PATH) holds for `file`. An empty
// or relative entry names a folder under the working directory: a file found
// there is never loaded, and the system's search, which would look there
// too, is not asked either. A file in an absolute entry is loaded by its path.
struct PathSearch {
  std::string absolute;        // the first absolute entry's file, or empty
  bool underWorkingDirectory;  // a relative entry holds the file
};

PathSearch SearchLibraryPath(const std::string& file) {
  PathSearch result{{}, false};
  if (getauxval(AT_SECURE) != 0) return result;  // the loader ignores the variable then
  const char* value = std::getenv("LD_LIBRARY_PATH");
  if (value == nullptr) return result;
  std::string_view rest(value);
  for (;;) {
    const auto end = rest.find_first_of(":;");
    const std::string dir(rest.substr(0, end));
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + file;
    if (access(candidate.c_str(), F_OK) == 0) {
      if (dir.empty() || dir[0] != '/') {
        result.underWorkingDirectory = true;
      } else if (result.absolute.empty()) {
        result.absolute = candidate;
      }
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return result;
}

}  // namespace

std::string PlatformFileName(const std::string& module_file_name) {
  const auto slash = LastSeparator(module_file_name);
  const std::string dir = slash == std::string::npos ? "" : module_file_name.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? module_file_name : module_file_name.substr(slash + 1);
  if (!EndsWithDll(file) || file.size() == 4) return module_file_name;
  return dir + "lib" + file.substr(0, file.size() - 4) + ".so";
}

std::string ProgramDirectory() {
  std::vector<char> path(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < path.size()) {
      const std::string exe(path.data(), static_cast<std::size_t>(n));
      const auto slash = exe.find_last_of('/');
      return slash == std::string::npos ? std::string{} : exe.substr(0, slash == 0 ? 1 : slash);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace loading

HMODULE LoadLibraryA(const char* lpLibFileName) {
  if (lpLibFileName == nullptr || *lpLibFileName == '\0') return nullptr;
  const std::string name(lpLibFileName);
  const std::string file = loading::PlatformFileName(name);
  constexpr int kFlags = RTLD_NOW | RTLD_LOCAL;

  // A name with a directory part names one file: load exactly that one.
  if (name.find_first_of("/\\") != std::string::npos) return dlopen(file.c_str(), kFlags);

  // The program's own directory first.
  const std::string dir = loading::ProgramDirectory();
  if (!dir.empty()) {
    const std::string beside = (dir == "/" ? dir : dir + "/") + file;
    if (access(beside.c_str(), F_OK) == 0) {
      if (HMODULE h = dlopen(beside.c_str(), kFlags)) return h;
    }
  }
  // Then the system's default search: the search path, the loader's cache and
  // the system's folders. A bare name never means the working directory to
  // dlopen, but an empty or relative entry of the search path does.
  const loading::PathSearch onPath = loading::SearchLibraryPath(file);
  if (!onPath.absolute.empty()) return dlopen(onPath.absolute.c_str(), kFlags);
  if (onPath.underWorkingDirectory) return nullptr;
  return dlopen(file.c_str(), kFlags);
}

FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName) {
  if (hModule == nullptr || lpProcName == nullptr) return nullptr;
  void* symbol = dlsym(hModule, lpProcName);
  FARPROC proc = nullptr;
  static_assert(sizeof(proc) == sizeof(symbol));
  std::memcpy(&proc, &symbol, sizeof(proc));
  return proc;
}

BOOL FreeLibrary(HMODULE hLibModule) {
  if (hLibModule == nullptr) return FALSE;
  return dlclose(hLibModule) == 0 ? TRUE : FALSE;
}
