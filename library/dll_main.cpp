// Entry point of Morvela.dll. Windows calls it when the DLL is attached to or
// detached from a process or a thread. The library-wide decoder is
// zero-initialised static storage and needs no setup or teardown, so every
// notification is answered with success and nothing else is done: loading
// never fails on the library's own account.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) {
  return TRUE;
}
