// Run-time loading of shared libraries by module file name, with the names and
// shapes of the Windows calls: LoadLibraryA, GetProcAddress, FreeLibrary.
//
// On Windows these are the system's own and this header includes them; the
// layer only takes the current directory out of the module search order when
// the program starts.
// Elsewhere this layer provides them over the platform's dynamic loader:
//   - a module file name "Name.dll" maps to the platform's file for that module
//     ("libName.so" on Linux);
//   - a name without a directory is looked up in the program's own directory
//     first, then through the system's default library search. The current
//     working directory is never searched, so a library planted there is not
//     loaded: not on its own account, nor through an empty or relative entry
//     of the library search path (LD_LIBRARY_PATH), which is refused;
//   - failures answer null (or FALSE); nothing is thrown or printed.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace loading {
// True once the program's start-up has restricted where modules named without
// a directory are looked for: the program's own directory and the system
// directories, never the current directory.
extern const bool kLibrarySearchRestricted;
}  // namespace loading
#else

#include <string>

typedef void* HMODULE;
typedef void (*FARPROC)(void);
typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Loads the module named `lpLibFileName` and returns its handle, or null when
// it cannot be found or loaded. Loading a module that is already loaded
// returns the same handle and counts one more reference.
HMODULE LoadLibraryA(const char* lpLibFileName);

// The address of the export named exactly `lpProcName` (case-sensitive), or
// null when the module has no such export or the handle is null.
FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName);

// Drops one reference to the module; the module is unloaded when none is left.
// TRUE on success, FALSE for a null or unknown handle.
BOOL FreeLibrary(HMODULE hLibModule);

namespace loading {

// The platform's file name for a module file name: "Morvela.dll" (any case of
// the ".dll" ending) gives "libMorvela.so"; a name with another ending, or
// with a directory part, keeps its directory and is otherwise given as is.
std::string PlatformFileName(const std::string& module_file_name);

// The directory that holds the running program, without a trailing slash;
// empty when it cannot be determined.
std::string ProgramDirectory();

}  // namespace loading

#endif
