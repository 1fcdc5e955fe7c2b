// Test helpers for windows of the Windows API: typing into a control and
// reading what a window shows, by window messages, so that they work the
// windows of the test program itself as well as those of another process.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>

#include "vcl/win32/utf16.h"

namespace vcl::testing {

// Types text at the caret, character by character, as the keyboard does;
// "\n" is the Return key.
inline void TypeText(HWND target, const std::string& text) {
  for (wchar_t c : vcl::win32::Wide(text)) SendMessageW(target, WM_CHAR, c == L'\n' ? L'\r' : c, 1);
}

// The text a window shows, in UTF-8.
inline std::string NativeText(HWND hwnd) { return vcl::win32::Narrow(vcl::win32::WindowText(hwnd)); }

inline std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

inline bool IsClass(HWND hwnd, const wchar_t* cls) { return _wcsicmp(ClassOf(hwnd).c_str(), cls) == 0; }

}  // namespace vcl::testing
