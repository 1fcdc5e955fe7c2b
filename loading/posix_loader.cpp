// LoadLibraryA, GetProcAddress and FreeLibrary over dlopen, dlsym and dlclose.
#include "loading/dynamic_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>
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
  // Then the system's default search (a bare name never means the working directory to dlopen).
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
