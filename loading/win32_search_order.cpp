// On Windows the loading calls are the system's own. What this layer adds is
// where a module named without a directory is looked for: in the program's
// own directory and the system directories, never in the current directory,
// so that a library planted where the program is started from is not loaded.
// The restriction is set while the program starts, before any of its code
// can load a module (the layer is linked in whole for this).
#include "loading/dynamic_library.h"

namespace loading {

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

bool RestrictLibrarySearch() {
  // Resolved at run time: older systems lack it, and then the current
  // directory is taken out of the search order the older way.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FARPROC proc = kernel != nullptr ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
  if (proc != nullptr) {
    auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void*>(proc));
    if (setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
  }
  return SetDllDirectoryW(L"") != FALSE;
}

}  // namespace

const bool kLibrarySearchRestricted = RestrictLibrarySearch();

}  // namespace loading
