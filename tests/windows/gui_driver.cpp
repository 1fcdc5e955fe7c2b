// Drives a running program's window from another process, as a user would:
// types into its edits, picks an item of its combo box, presses its button,
// answers its message boxes and reads its texts back, all through window
// messages. Each check prints "ok" or "FAIL"; when the steps are done the
// driver prints "ready" and waits for a line on its input (the moment for a
// screenshot), then closes the window and checks that the program ends with 0.
//
// Every step's input is chosen so that its result differs from what the step
// before left: a click the program does not handle cannot pass. The program's
// process is held from the moment its window is found, so its exit code is
// checked even when the window is gone before the driver closes it.
//
// Usage: gui_driver brannock | oskin | oskin-unbound
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "win32_typing.h"

namespace {

using vcl::testing::IsClass;
using vcl::win32::Narrow;

int failures = 0;
HANDLE program = nullptr;  // the driven program's process, once its window is up

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void Check(bool good, const std::string& what) {
  Say((good ? "ok   " : "FAIL ") + what);
  if (!good) ++failures;
}

void Expect(const std::string& actual, const std::string& expected, const std::string& what) {
  Check(actual == expected, what + ": \"" + actual + "\"" + (actual == expected ? "" : ", expected \"" + expected + "\""));
}

std::string Text(HWND hwnd) { return vcl::testing::NativeText(hwnd); }

// Polls until ready() holds, for at most timeoutMs.
bool WaitFor(const std::function<bool()>& ready, DWORD timeoutMs = 20000) {
  const DWORD start = GetTickCount();
  while (!ready()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(50);
  }
  return true;
}

// The direct children of a window, top to bottom then left to right.
std::vector<HWND> Children(HWND parent, const wchar_t* cls) {
  struct Search {
    HWND parent;
    const wchar_t* cls;
    std::vector<HWND> found;
  } search{parent, cls, {}};
  struct Visit {
    static BOOL CALLBACK Child(HWND child, LPARAM param) {
      auto& s = *reinterpret_cast<Search*>(param);
      if (GetParent(child) == s.parent && IsClass(child, s.cls)) s.found.push_back(child);
      return TRUE;
    }
  };
  EnumChildWindows(parent, Visit::Child, reinterpret_cast<LPARAM>(&search));
  std::sort(search.found.begin(), search.found.end(), [](HWND a, HWND b) {
    RECT ra{}, rb{};
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
  });
  return search.found;
}

HWND ChildWithText(HWND parent, const wchar_t* cls, const std::string& text) {
  for (HWND child : Children(parent, cls))
    if (Text(child) == text) return child;
  return nullptr;
}

bool IsMultiLine(HWND edit) { return (GetWindowLongPtrW(edit, GWL_STYLE) & ES_MULTILINE) != 0; }

// Types text into an edit, character by character, as the keyboard would.
void Type(HWND edit, const std::string& text) {
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  vcl::testing::TypeText(edit, text);
}

// The message box the program shows now, if any.
HWND MessageBoxOf(DWORD thread) {
  struct Visit {
    static BOOL CALLBACK Window(HWND w, LPARAM param) {
      if (IsWindowVisible(w) && IsClass(w, L"#32770")) {
        *reinterpret_cast<HWND*>(param) = w;
        return FALSE;
      }
      return TRUE;
    }
  };
  HWND found = nullptr;
  EnumThreadWindows(thread, Visit::Window, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Presses the button; when a message box comes up, checks its title and
// text and answers it with OK.
void ClickExpectingBox(HWND button, DWORD thread, const std::string& title, const std::string& text) {
  PostMessageW(button, BM_CLICK, 0, 0);
  HWND box = nullptr;
  Check(WaitFor([&] { return (box = MessageBoxOf(thread)) != nullptr; }), "a message box comes up");
  if (box == nullptr) return;
  Expect(Text(box), title, "message box title");
  std::string shown;
  for (HWND s : Children(box, L"Static"))
    if (Text(s).size() > shown.size()) shown = Text(s);
  Expect(shown, text, "message box text");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  Check(WaitFor([&] { return !IsWindow(box); }), "the message box closes on OK");
}

// Presses the button and waits until the control's text changes.
std::string ClickAndRead(HWND button, HWND output) {
  const std::string before = Text(output);
  PostMessageW(button, BM_CLICK, 0, 0);
  WaitFor([&] { return Text(output) != before; }, 10000);
  return Text(output);
}

HWND WaitForWindow(const wchar_t* title) {
  HWND window = nullptr;
  WaitFor([&] { return (window = FindWindowW(L"VclFormWindow", title)) != nullptr && IsWindowVisible(window); },
          60000);
  Check(window != nullptr, "the window \"" + Narrow(title) + "\" is up");
  if (window != nullptr) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    program = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    Check(program != nullptr, "the program's process is held");
  }
  return window;
}

void Brannock() {
  HWND form = WaitForWindow(L"Brannock");
  if (form == nullptr) return;
  const DWORD thread = GetWindowThreadProcessId(form, nullptr);
  RECT client{};
  GetClientRect(form, &client);
  Check(client.right == 680 && client.bottom == 408,
        "client area " + std::to_string(client.right) + " x " + std::to_string(client.bottom));
  for (const char* label : {"Chaine à décoder :", "Type de compression :", "0x"})
    Check(ChildWithText(form, L"Static", label) != nullptr, std::string("label \"") + label + "\"");

  HWND edit = nullptr, memo = nullptr;
  for (HWND e : Children(form, L"Edit")) (IsMultiLine(e) ? memo : edit) = e;
  const auto combos = Children(form, L"ComboBox");
  HWND combo = combos.empty() ? nullptr : combos.front();
  HWND button = ChildWithText(form, L"Button", "Decoder");
  Check(edit && memo && combo && button, "Edit1, Memo1, ComboBox1 and the button \"Decoder\" are there");
  if (!(edit && memo && combo && button)) return;
  Expect(Text(combo), "16 bits", "the width chosen at start");
  Check(SendMessageW(combo, CB_GETCOUNT, 0, 0) == 8, "eight widths offered");

  // A frame at 8 bits.
  Type(edit, "FF06");
  Expect(Text(edit), "FF06", "typed frame");
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  Expect(Text(combo), "8 bits", "width picked");
  Expect(ClickAndRead(button, memo), "0xFF06\r\n   =>  0, 0, 0, 0, 255, \r\n   5 mesure(s)", "Memo1 after a decode");

  // A bad pair: the conversion error, and nothing appended.
  Type(edit, "FF FF");
  ClickExpectingBox(button, thread, "Brannock", "'0x F' n'est pas une valeur entière correcte.");
  Expect(Text(memo), "0xFF06\r\n   =>  0, 0, 0, 0, 255, \r\n   5 mesure(s)", "Memo1 after the error");

  // The same frame at 16 bits, appended below.
  Type(edit, "FF06");
  SendMessageW(combo, CB_SETCURSEL, 3, 0);
  const std::string twice =
      "0xFF06\r\n   =>  0, 0, 0, 0, 255, \r\n   5 mesure(s)\r\n0xFF06\r\n   =>  0, 0, 0, 0, -1, \r\n   5 mesure(s)";
  Expect(ClickAndRead(button, memo), twice, "Memo1 after a second decode");

  // Steps +1, +2, -3, +1, then an invalid code at 8 bits: the four samples.
  Type(edit, "2A5DC0FF");
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  Expect(ClickAndRead(button, memo), twice + "\r\n0x2A5DC0FF\r\n   =>  1, 3, 0, 1, \r\n   4 mesure(s)",
         "Memo1 after a frame ending on an invalid code");
  Check(MessageBoxOf(thread) == nullptr, "no message for an invalid code");
}

void Oskin(bool bound) {
  HWND form = WaitForWindow(L"FMain");
  if (form == nullptr) return;
  const DWORD thread = GetWindowThreadProcessId(form, nullptr);
  RECT client{};
  GetClientRect(form, &client);
  Check(client.right == 404 && client.bottom == 107,
        "client area " + std::to_string(client.right) + " x " + std::to_string(client.bottom));
  const auto edits = Children(form, L"Edit");
  HWND button = ChildWithText(form, L"Button", "BPUnZip");
  Check(edits.size() == 2 && button != nullptr, "eInput, eOutput and the button \"BPUnZip\" are there");
  if (edits.size() != 2 || button == nullptr) return;
  HWND input = edits[0], output = edits[1];

  if (!bound) {
    // The library was not found beside the program: the error, whatever the input.
    Type(input, "FF");
    ClickExpectingBox(button, thread, "Erreur", "Les fonctions de la Dll n'ont pas été chargées");
    Expect(Text(output), "", "eOutput untouched");
    return;
  }
  ClickExpectingBox(button, thread, "Avertissement", "Il n'y a pas de données à décompresser");
  Type(input, "FF");
  Expect(ClickAndRead(button, output), "00000000", "eOutput after FF");
  // Steps +1, +2, -3, +1, then an invalid code: the four samples, no message.
  Type(input, "2A5DC0FF");
  Expect(ClickAndRead(button, output), "01030001", "eOutput after 2A5DC0FF");
  Check(MessageBoxOf(thread) == nullptr, "no message for an invalid code");
  Type(input, std::string(128, 'F'));
  Expect(ClickAndRead(button, output), std::string(512, '0'), "eOutput after 64 bytes of FF");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scenario = argc > 1 ? argv[1] : "";
  const wchar_t* title = nullptr;
  if (scenario == "brannock") {
    Brannock();
    title = L"Brannock";
  } else if (scenario == "oskin" || scenario == "oskin-unbound") {
    Oskin(scenario == "oskin");
    title = L"FMain";
  } else {
    Say("usage: gui_driver brannock | oskin | oskin-unbound");
    return 2;
  }

  Say("ready");
  char line[16];
  std::fgets(line, sizeof line, stdin);

  // The user closes the window: the program ends, with 0. A window already
  // gone means the program ended on its own: its exit code is checked all
  // the same.
  HWND form = FindWindowW(L"VclFormWindow", title);
  Check(form != nullptr, "the window is still up before it is closed");
  if (form != nullptr) PostMessageW(form, WM_CLOSE, 0, 0);
  DWORD code = STILL_ACTIVE;
  const bool ended = program != nullptr && WaitForSingleObject(program, 20000) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(program, &code);
  Check(ended && code == 0, "the program ends with 0 (exit code " + std::to_string(code) + ")");
  if (program != nullptr) CloseHandle(program);
  Say(failures == 0 ? "PASSED" : "FAILED: " + std::to_string(failures));
  return failures == 0 ? 0 : 1;
}
