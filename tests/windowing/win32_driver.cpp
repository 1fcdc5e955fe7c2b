// The test driver over the Windows API backend: the user's actions as window
// messages to the real controls (under Wine), and what the controls show.
#include <windows.h>

#include "vcl/win32/handles.h"
#include "win32_typing.h"
#include "window_driver.h"

namespace vcl::testing {
namespace {

using vcl::win32::HandleOf;

// Where the user types: the edit itself, or a combo box's edit part.
HWND TypingTarget(const TControl& control) {
  HWND hwnd = HandleOf(&control);
  COMBOBOXINFO info{};
  // GetComboBoxInfo fails unless the structure's size is filled in beforehand.
  info.cbSize = sizeof info;
  // A combo box without an edit part falls through to its own handle, as does any other control.
  if (IsClass(hwnd, L"ComboBox") && GetComboBoxInfo(hwnd, &info) && info.hwndItem != nullptr) return info.hwndItem;
  return hwnd;
}

// Turns the two edges into a size: a RECT of 10, 12, 70, 25 becomes left 10, top 12, width 60,
// height 13.
TRect FromRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// Native edits separate lines with a carriage return and a line feed. Dropping the first turns
// "l1\r\nl2" into "l1\nl2", the same text that the Qt driver gives for a memo.
String WithoutCr(String text) {
  std::erase(text, '\r');
  return text;
}

// Gives the button identifier that the system's message box uses for each answer; results other
// than Yes, No and Cancel count as OK.
int CommandFor(TModalResult answer) {
  switch (answer) {
    case mrYes:
      return IDYES;
    case mrNo:
      return IDNO;
    case mrCancel:
      return IDCANCEL;
    default:
      return IDOK;
  }
}

// The message box being waited for, and the answer to give it.
std::shared_ptr<TSeenBox> pendingBox;
// Kept beside the record at namespace level, because the timer callback gets no pointer of the
// caller's own.
int pendingAnswer = IDOK;

// Fills the handle whose address is in the parameter with the first visible dialogue of the
// thread, then stops the enumeration by returning FALSE.
BOOL CALLBACK FindTheBox(HWND w, LPARAM param) {
  if (IsWindowVisible(w) && ClassOf(w) == L"#32770") {
    *reinterpret_cast<HWND*>(param) = w;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK AnswerTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindTheBox, reinterpret_cast<LPARAM>(&box));
  // While no box is up the timer stays alive, and the search is repeated at the next tick.
  if (box == nullptr || pendingBox == nullptr) return;
  KillTimer(nullptr, timer);
  TSeenBox& seen = *pendingBox;
  seen.Answered = true;
  seen.Title = NativeText(box);
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (IsClass(child, L"Button") && IsWindowVisible(child)) ++seen.Buttons;
    if (IsClass(child, L"Static")) {
      // Icon and message are both Static controls. The style marks the icon; of the others the
      // longest text is taken as the message.
      if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child))
        seen.Icon = true;
      else if (NativeText(child).size() > seen.Text.size())
        seen.Text = NativeText(child);
    }
  }
  // Gives up the driver's share of the record. The test still holds its own, so what was seen
  // outlives the box; the reference above must not be used after this.
  pendingBox.reset();
  // Posted, so the callback is finished before the box handles its button and closes.
  PostMessageW(box, WM_COMMAND, pendingAnswer, 0);
}

// Sent messages are handled before the call returns, while posted ones wait for a message loop.
// Methods that post input or change the window's size or activation call Settle so that the
// effects are there for the next check; CloseLater leaves its message waiting on purpose.
class Win32Driver final : public TWindowDriver {
 public:
  void Settle() override { Application->ProcessMessages(); }

  // Sent, so the click handler has already run when Click returns.
  void Click(const TControl& button) override { SendMessageW(HandleOf(&button), BM_CLICK, 0, 0); }
  void Type(const TControl& control, const String& text) override {
    HWND target = TypingTarget(control);
    const int end = GetWindowTextLengthW(target);
    // Equal start and end select nothing and put the caret behind the last character, so the
    // typing appends.
    SendMessageW(target, EM_SETSEL, static_cast<WPARAM>(end), end);
    TypeText(target, text);
  }
  void Paste(const TControl& control, const String& text) override {
    // Replaces the selection, or inserts at the caret if there is none, as one step that can be
    // undone. The temporary wide string lives until the statement ends, which is enough because
    // SendMessageW waits for the control.
    SendMessageW(TypingTarget(control), EM_REPLACESEL, TRUE,
                 reinterpret_cast<LPARAM>(vcl::win32::Wide(text).c_str()));
  }
  void Clear(const TControl& control) override {
    HWND target = TypingTarget(control);
    // From 0 to -1 selects the whole text, which the next message replaces with nothing.
    SendMessageW(target, EM_SETSEL, 0, -1);
    SendMessageW(target, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L""));
  }
  // Through the message queue, as the keyboard's keys come.
  void PressTab() override {
    // Read once, before the keys are posted: handling the key-down can move the focus, and both
    // messages should go to the control where Tab was pressed.
    HWND target = GetFocus();
    PostMessageW(target, WM_KEYDOWN, VK_TAB, 1);
    PostMessageW(target, WM_KEYUP, VK_TAB, 0xC0000001);
    Settle();
  }
  void PickItem(const TComboBox& combo, int index) override {
    // The system changes the selection and the text shown, but sends no CBN_SELCHANGE to the
    // parent for this message.
    SendMessageW(HandleOf(&combo), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  void ResizeClient(const TForm& form, int width, int height) override {
    HWND w = HandleOf(&form);
    RECT r{0, 0, width, height};
    // SetWindowPos takes the size of the whole window, so the client size is first grown by the
    // frame that the window's own styles give it. The left and top edges can become negative,
    // hence the subtractions below.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(w, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(w, GWL_EXSTYLE)));
    SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    Settle();
  }
  void Activate(const TForm& form) override {
    SetForegroundWindow(HandleOf(&form));
    Settle();
  }
  // Sent, so the form's close handling is over when this returns, whether the window went away or
  // was kept.
  void Close(const TForm& form) override { SendMessageW(HandleOf(&form), WM_CLOSE, 0, 0); }
  // Posted, so it waits until a message loop runs, for example the one in Application->Run.
  void CloseLater(const TForm& form) override { PostMessageW(HandleOf(&form), WM_CLOSE, 0, 0); }
  std::shared_ptr<const TSeenBox> AnswerNextBox(TModalResult answer) override {
    // There is a single slot: another call before the box has come up replaces the record and the
    // answer being waited for.
    pendingBox = std::make_shared<TSeenBox>();
    pendingAnswer = CommandFor(answer);
    // Without a window the timer's messages are delivered by whichever loop the thread is running,
    // and that includes the message box's own.
    SetTimer(nullptr, 0, 50, AnswerTheBox);
    return pendingBox;
  }

  TRect Geometry(const TControl& control) const override {
    HWND w = HandleOf(&control);
    RECT r{};
    if (GetParent(w) == nullptr) {  // a form: its client area on the screen
      GetClientRect(w, &r);
      // A null window stands for the screen. Two points are mapped because the RECT is read as its
      // top left and bottom right corners.
      MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
    } else {
      GetWindowRect(w, &r);
      MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    }
    return FromRect(r);
  }
  TRect FrameRect(const TForm& form) const override {
    RECT r{};
    GetWindowRect(HandleOf(&form), &r);
    return FromRect(r);
  }
  TRect DesktopRect() const override {
    RECT r{};
    // The work area leaves out the taskbar, as the available geometry does in the Qt driver.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return FromRect(r);
  }
  String Text(const TControl& control) const override { return WithoutCr(NativeText(HandleOf(&control))); }
  bool Shown(const TControl& control) const override { return IsWindowVisible(HandleOf(&control)) != FALSE; }
  bool Resizable(const TForm& form) const override {
    // The thick frame is the border the user can drag; a fixed dialogue frame lacks it.
    return (GetWindowLongPtrW(HandleOf(&form), GWL_STYLE) & WS_THICKFRAME) != 0;
  }
  bool HasFocus(const TControl& control) const override {
    HWND focus = GetFocus();
    HWND w = HandleOf(&control);
    // The focus in a combo box lies on its child edit, so children count too.
    return focus != nullptr && (focus == w || IsChild(w, focus));
  }
  int Caret(const TControl& control) const override {
    DWORD start = 0;
    // Only the start of the selection is asked for. With nothing selected it equals the caret's
    // position.
    SendMessageW(TypingTarget(control), EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    return static_cast<int>(start);
  }
  int ItemCount(const TComboBox& combo) const override {
    return static_cast<int>(SendMessageW(HandleOf(&combo), CB_GETCOUNT, 0, 0));
  }
  int ItemHeight(const TComboBox& combo) const override {
    // Index 0 asks for the height of a row in the list; the edit part's height would need -1.
    return static_cast<int>(SendMessageW(HandleOf(&combo), CB_GETITEMHEIGHT, 0, 0));
  }
  TNativeFont Font(const TControl& control) const override {
    LOGFONTW f{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(HandleOf(&control), WM_GETFONT, 0, 0)), sizeof f, &f);
    // A negative lfHeight gives the character height without internal leading, so -11 is reported
    // as 11, comparable with the pixel size from the Qt driver. If the control has no font set,
    // the structure stays zeroed and the answer is 0 and not bold.
    return {f.lfHeight < 0 ? -f.lfHeight : f.lfHeight, f.lfWeight >= FW_BOLD};
  }
};

}  // namespace

// The same function as in the Qt driver, so a test program links one of the two and the shared
// tests needn't know which.
TWindowDriver& Driver() {
  static Win32Driver driver;
  return driver;
}

}  // namespace vcl::testing
