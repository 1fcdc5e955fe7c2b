// The few operating-system calls that the library tests make, on Linux and
// on Windows, so that one test source loads the library the way each
// platform's hosts do: dlopen/dlsym/dlclose on Linux, LoadLibraryA/
// GetProcAddress/FreeLibrary on Windows.
#ifndef DELTA_TESTS_DYNAMIC_LIBRARY_H
#define DELTA_TESTS_DYNAMIC_LIBRARY_H

#include <cstddef>
#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#endif

namespace delta::testing {

#ifdef _WIN32

using LibraryHandle = HMODULE;

// Loads `file` with the loader's own search (a bare name is found in the
// program's directory first), as a host that loads the library by name does.
inline LibraryHandle OpenLibrary(const char* file) { return LoadLibraryA(file); }
inline void* FindSymbol(LibraryHandle library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(library, name));
}
inline bool CloseLibrary(LibraryHandle library) { return FreeLibrary(library) != 0; }
inline std::string LastLoaderError() { return "Windows error " + std::to_string(GetLastError()); }

// True while the loader holds `file` in this process.
inline bool LoaderHoldsLibrary(const char* file) { return GetModuleHandleA(file) != nullptr; }

// What finds a library's image in the address space, taken while it is
// loaded: the image's base address, which is the module handle.
using ImageId = const void*;
inline ImageId IdentifyImage(LibraryHandle library, const char* /*file*/) { return library; }

// True while the image loaded at that base is still mapped.
inline bool ImageMapped(ImageId base) {
  MEMORY_BASIC_INFORMATION info{};
  if (VirtualQuery(base, &info, sizeof info) == 0) return false;
  return info.State != MEM_FREE && info.Type == MEM_IMAGE && info.AllocationBase == base;
}

// Reserves one page that may be neither read nor written.
inline void* MapForbiddenPage(std::size_t& size) {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  size = system.dwPageSize;
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
}
inline void UnmapForbiddenPage(void* page, std::size_t /*size*/) {
  if (page != nullptr) VirtualFree(page, 0, MEM_RELEASE);
}

#else

using LibraryHandle = void*;

inline LibraryHandle OpenLibrary(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }
inline void* FindSymbol(LibraryHandle library, const char* name) { return dlsym(library, name); }
inline bool CloseLibrary(LibraryHandle library) { return dlclose(library) == 0; }
inline std::string LastLoaderError() {
  const char* error = dlerror();
  return error != nullptr ? error : "no loader error";
}

inline bool LoaderHoldsLibrary(const char* file) {
  void* handle = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// What finds a library's image in the address space: its file's real path.
using ImageId = std::string;
inline ImageId IdentifyImage(LibraryHandle /*library*/, const char* file) {
  return std::filesystem::canonical(file).string();
}

// True while any page of that file is mapped into this process.
inline bool ImageMapped(const ImageId& path) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return true;
  return false;
}

inline void* MapForbiddenPage(std::size_t& size) {
  size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* page = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return page == MAP_FAILED ? nullptr : page;
}
inline void UnmapForbiddenPage(void* page, std::size_t size) {
  if (page != nullptr) munmap(page, size);
}

#endif

}  // namespace delta::testing

#endif  // DELTA_TESTS_DYNAMIC_LIBRARY_H
