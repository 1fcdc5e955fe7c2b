// Message dialogues over the Windows API: what MessageDlg asks the presenter
// for, and the system's own modal message box when no presenter is installed.
#include <gtest/gtest.h>

#include <string>

#include "recording_presenter.h"
#include "vcl/vcl.h"
#include "vcl/win32/handles.h"

using namespace vcl;

namespace {

// Checks first, so each test can call it, whether it runs alone or after another one that has
// already started the application.
void EnsureApplication() {
  if (!Application->Initialized()) Application->Initialize();
}

// The presenter lives as long as this test and stands in for the screen. No box opens, and the
// call returns at once with mrOk.
TEST(MessageDlg, AsksThePresenterWithTheTypeTitleTextAndButtons) {
  EnsureApplication();
  vcl::testing::RecordingPresenter presenter;
  const std::pair<TMsgDlgType, const char*> cases[] = {{mtError, "Erreur"}, {mtWarning, "Avertissement"}};
  for (const auto& [type, title] : cases) {
    EXPECT_EQ(MessageDlg("Les fonctions de la Dll n'ont pas été chargées", type, TMsgDlgButtons() << mbOK, 0), mrOk);
    // The presenter gathers the dialogues of all rounds, so the last one belongs to the call just
    // made.
    const TDialogue& d = presenter.Dialogues.back();
    EXPECT_EQ(d.Type, type);
    EXPECT_EQ(d.Title, title);
    EXPECT_EQ(d.Text, "Les fonctions de la Dll n'ont pas été chargées");
    EXPECT_EQ(d.Buttons, TMsgDlgButtons{mbOK});
  }
}

// What the message box on screen showed, read by the timer that answers it.
struct Seen {
  std::wstring title;
  std::wstring text;
  bool iconShown = false;
  int buttons = 0;
  // The one field that goes in and not out: the test sets it before opening the box, and the timer
  // sends it as the button to press.
  int answer = IDOK;
};
// Shared through a global because a timer callback gets no pointer of the caller's own.
Seen seen;

// Called for one window after another of the thread. The parameter is the address of the handle to
// fill; #32770 is the system's dialogue class, which its message boxes use.
BOOL CALLBACK FindTheBox(HWND w, LPARAM param) {
  wchar_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  if (IsWindowVisible(w) && std::wstring(cls) == L"#32770") {
    *reinterpret_cast<HWND*>(param) = w;
    // Ends the enumeration at the first match, so a later window can't replace it.
    return FALSE;
  }
  return TRUE;
}

void CALLBACK AnswerTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindTheBox, reinterpret_cast<LPARAM>(&box));
  // The box isn't up yet. The timer is left running and looks again at the next tick.
  if (box == nullptr) return;
  // Stopped once the box is found, so its buttons aren't counted a second time.
  KillTimer(nullptr, timer);
  wchar_t buffer[512] = {};
  GetWindowTextW(box, buffer, 512);
  seen.title = buffer;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[16] = {};
    GetClassNameW(child, cls, 16);
    GetWindowTextW(child, buffer, 512);
    if (_wcsicmp(cls, L"Button") == 0 && IsWindowVisible(child)) ++seen.buttons;
    if (_wcsicmp(cls, L"Static") == 0) {
      // The icon and the message are both Static controls, told apart by the style. Among the
      // others the longest text wins, so an empty Static can't displace the message.
      if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child))
        seen.iconShown = true;
      else if (std::wstring(buffer).size() > seen.text.size())
        seen.text = buffer;
    }
  }
  // Posted and not sent, so this callback returns before the box starts to close. The button's
  // identifier in the low word with zero above it reads as a click on that button.
  PostMessageW(box, WM_COMMAND, seen.answer, 0);
}

// No presenter exists here, so MessageDlg blocks in the system's box and only the timer can end
// it.
TEST(MessageDlg, WithoutAPresenterOpensTheSystemsModalBox) {
  EnsureApplication();
  struct Case {
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    int answer;
    TModalResult result;
    int buttonCount;
  };
  // The Yes and No case answers No, so its result differs from the mrOk of the other two and shows
  // that the pressed button is what comes back.
  const Case cases[] = {
      {mtError, TMsgDlgButtons{mbOK}, IDOK, mrOk, 1},
      {mtWarning, TMsgDlgButtons{mbOK}, IDOK, mrOk, 1},
      {mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, IDNO, mrNo, 2},
  };
  for (const Case& c : cases) {
    // Clears the last round's findings; the button count would otherwise add up, giving 2 where 1
    // is expected.
    seen = Seen{};
    seen.answer = c.answer;
    // Without a window the system picks the timer's identifier and passes it to the callback. The
    // ticks are delivered by the message loop that the box runs.
    SetTimer(nullptr, 0, 50, AnswerTheBox);
    EXPECT_EQ(MessageDlg("Il n'y a pas de données à décompresser", c.type, c.buttons, 0), c.result);
    EXPECT_EQ(seen.title, c.type == mtError ? L"Erreur" : c.type == mtWarning ? L"Avertissement" : L"Confirmation");
    // The accented letters are written as escapes, so the comparison doesn't depend on how the
    // compiler reads wide literals in the source.
    EXPECT_EQ(seen.text, L"Il n'y a pas de donn\u00e9es \u00e0 d\u00e9compresser");
    EXPECT_TRUE(seen.iconShown);
    EXPECT_EQ(seen.buttons, c.buttonCount);
  }
}

}  // namespace
