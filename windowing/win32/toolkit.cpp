// The Windows API backend's toolkit: the message loop (with the Tab key's
// walk through a form's controls), the system's message boxes, the program's
// name and icons, and the registration of the backend.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "native_window.h"
#include "vcl/win32/handles.h"

namespace vcl::win32 {
namespace {

// ---- Toolkit -------------------------------------------------------------------

UINT BoxButtons(TMsgDlgButtons b) {
  const bool yes = b.Contains(mbYes), no = b.Contains(mbNo), ok = b.Contains(mbOK), cancel = b.Contains(mbCancel);
  if (b.Contains(mbAbort) && b.Contains(mbRetry) && b.Contains(mbIgnore)) return MB_ABORTRETRYIGNORE;
  if (yes && no) return cancel ? MB_YESNOCANCEL : MB_YESNO;
  if (b.Contains(mbRetry) && cancel) return MB_RETRYCANCEL;
  if (ok && cancel) return MB_OKCANCEL;
  return MB_OK;
}

UINT BoxIcon(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return MB_ICONWARNING;
    case mtError:
      return MB_ICONERROR;
    case mtInformation:
      return MB_ICONINFORMATION;
    case mtConfirmation:
      return MB_ICONQUESTION;
    case mtCustom:
      break;
  }
  return 0;
}

TModalResult FromBoxAnswer(int answer) {
  switch (answer) {
    case IDOK:
      return mrOk;
    case IDCANCEL:
      return mrCancel;
    case IDABORT:
      return mrAbort;
    case IDRETRY:
      return mrRetry;
    case IDIGNORE:
      return mrIgnore;
    case IDYES:
      return mrYes;
    case IDNO:
      return mrNo;
    default:
      return mrNone;
  }
}

// The program's icon resource (group 1), written by the build beside the version block.
constexpr WORD kIconResource = 1;

// The system's modal message box, owned by owner (nullptr: none, when no
// window of ours is active or no toolkit runs).
TModalResult SystemMessageBox(HWND owner, const TDialogue& d) {
  const UINT type = BoxButtons(d.Buttons) | BoxIcon(d.Type) | (owner == nullptr ? MB_TASKMODAL : MB_APPLMODAL);
  return FromBoxAnswer(MessageBoxW(owner, Wide(d.Text).c_str(), Wide(d.Title).c_str(), type));
}

// The executable's file name without directory or extension.
String ProgramName() {
  std::wstring path(32768, L'\0');  // the longest path the system has
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return Narrow(std::filesystem::path(path).stem().wstring());
}

class Win32Toolkit final : public backend::IToolkit {
 public:
  Win32Toolkit() { RegisterFormClass(); }
  ~Win32Toolkit() override {
    for (HICON icon : {bigIcon_, smallIcon_})
      if (icon != nullptr) DestroyIcon(icon);
  }

  std::unique_ptr<backend::IFormPeer> CreateForm(backend::IPeerEvents& events) override {
    return MakeFormPeer(events, bigIcon_, smallIcon_);
  }
  std::unique_ptr<backend::IControlPeer> CreateLabel(backend::IFormPeer& parent,
                                                     backend::IPeerEvents& events) override {
    return MakeLabelPeer(parent, events);
  }
  std::unique_ptr<backend::IControlPeer> CreateButton(backend::IFormPeer& parent,
                                                      backend::IPeerEvents& events) override {
    return MakeButtonPeer(parent, events);
  }
  std::unique_ptr<backend::IEditPeer> CreateEdit(backend::IFormPeer& parent, backend::IPeerEvents& events) override {
    return MakeEditPeer(parent, events);
  }
  std::unique_ptr<backend::IComboBoxPeer> CreateComboBox(backend::IFormPeer& parent,
                                                         backend::IPeerEvents& events) override {
    return MakeComboBoxPeer(parent, events);
  }
  std::unique_ptr<backend::IMemoPeer> CreateMemo(backend::IFormPeer& parent, backend::IPeerEvents& events) override {
    return MakeMemoPeer(parent, events);
  }

  void RunMessageLoop() override {
    quitRequested_ = false;  // a Quit() before the loop ran is forgotten
    MSG msg{};
    while (!quitRequested_ && GetMessageW(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
    quitRequested_ = false;
  }
  void Quit() override {
    quitRequested_ = true;
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);  // wakes the loop up
  }
  void ProcessMessages() override {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // left for whoever runs the loop
        break;
      }
      Dispatch(msg);
    }
  }

  TModalResult ShowMessageBox(const TDialogue& d) override { return SystemMessageBox(GetActiveWindow(), d); }

  void SetProgramIcon(std::span<const std::uint8_t> png) override {
    // The icon resource of the executable first; else the PNG bytes, which
    // the system reads as an icon image of their own.
    const int big = GetSystemMetrics(SM_CXICON);
    const int small = GetSystemMetrics(SM_CXSMICON);
    for (auto [icon, size] : {std::pair{&bigIcon_, big}, std::pair{&smallIcon_, small}}) {
      if (*icon != nullptr) DestroyIcon(*icon);
      *icon = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size, 0));
      if (*icon == nullptr && !png.empty())
        *icon = CreateIconFromResourceEx(const_cast<PBYTE>(png.data()), static_cast<DWORD>(png.size()), TRUE,
                                         0x00030000, size, size, LR_DEFAULTCOLOR);
    }
  }
  void SetProgramVersion(const String& version) override { version_ = version; }

 private:
  // Tab and Shift+Tab move the focus through the form's tab chain, as the
  // window classes promise; every other message goes to its window.
  static void Dispatch(MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 &&
        GetKeyState(VK_MENU) >= 0) {
      HWND form = GetAncestor(msg.hwnd, GA_ROOT);
      NativeWindow* peer = NativeWindow::Of(form);
      if (peer != nullptr && peer->WindowKind() == Kind::Form) {
        const bool back = GetKeyState(VK_SHIFT) < 0;
        HWND next = GetNextDlgTabItem(form, DirectChild(form, msg.hwnd), back);
        if (next != nullptr) {
          SetFocus(next);
          if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(next, EM_SETSEL, 0, -1);
        }
        return;
      }
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  bool quitRequested_ = false;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  String version_;
};

}  // namespace

HWND HandleOf(const TControl* control) {
  backend::IControlPeer* peer = control != nullptr ? backend::PeerAccess::Peer(*control) : nullptr;
  auto* native = dynamic_cast<NativeWindow*>(peer);
  return native != nullptr ? native->Handle() : nullptr;
}

namespace {
// Linked in whole (an object library), so this runs in every program that
// links the backend. Without a toolkit, dialogues are the system's message
// box all the same: it needs no window class of ours.
const bool kRegistered = (backend::RegisterBackend({
                              .CreateToolkit = []() -> std::unique_ptr<backend::IToolkit> {
                                return std::make_unique<Win32Toolkit>();
                              },
                              .ProgramName = ProgramName,
                              .ShowBareMessage = [](const TDialogue& d) { return SystemMessageBox(nullptr, d); },
                          }),
                          true);
}  // namespace

}  // namespace vcl::win32
