// Inside the Windows API backend: what every peer is (a native window that
// points back to its peer), the helpers for text, colours and fonts, and the
// makers of each kind of peer. Nothing outside the backend includes this.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "vcl/backend.h"
#include "vcl/win32/utf16.h"

namespace vcl::win32 {

// ---- Text, colours and fonts (text.cpp) --------------------------------------

// The layer writes line breaks as "\n"; multi-line edits want "\r\n".
String ToCrLf(const String& text);
String FromCrLf(const String& text);
// System colours name a COLOR_* index in their low byte, as GetSysColor takes it.
COLORREF ToColorRef(TColor c);
HFONT MakeFont(const TFont& f);

// ---- Native windows -------------------------------------------------------------

enum class Kind { Form, Label, Button, Edit, ComboBox, Memo };

inline HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// What every peer knows of its native window. Each window's GWLP_USERDATA
// points back here, so the form's window procedure finds the peer of a
// control that reports a click or asks for its colours.
class NativeWindow {
 public:
  NativeWindow(backend::IPeerEvents& events, Kind kind) : events_(events), kind_(kind) {}
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  virtual ~NativeWindow() {
    if (hwnd_ != nullptr && IsWindow(hwnd_)) {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
    if (font_ != nullptr) DeleteObject(font_);
  }

  static NativeWindow* Of(HWND hwnd) {
    return hwnd != nullptr ? reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
  }

  HWND Handle() const { return hwnd_; }
  Kind WindowKind() const { return kind_; }
  backend::IPeerEvents& Events() const { return events_; }
  TColor TextColor() const { return fontColor_; }

 protected:
  void Adopt(HWND hwnd) {
    hwnd_ = hwnd;
    if (hwnd_ != nullptr) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  void ApplyFont(const TFont& font) {
    HFONT old = font_;
    font_ = MakeFont(font);
    fontColor_ = font.Color;
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    if (old != nullptr) DeleteObject(old);
  }

  HWND hwnd_ = nullptr;

 private:
  backend::IPeerEvents& events_;
  Kind kind_;
  HFONT font_ = nullptr;
  TColor fontColor_ = clWindowText;
};

// What every control does, for a peer interface I.
template <class I>
class Peer : public I, public NativeWindow {
 public:
  using NativeWindow::NativeWindow;

  void SetBounds(const TRect& r) override {
    bounds_ = r;
    SetWindowPos(hwnd_, nullptr, r.Left, r.Top, r.Width, NativeHeight(r.Height), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetVisible(bool visible) override {
    visible_ = visible;
    ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
  }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    EnableWindow(hwnd_, enabled);
  }
  void SetFont(const TFont& font) override {
    font_ = font;
    ApplyFont(font);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  void SetText(const String& text) override { SetWindowTextW(hwnd_, Wide(text).c_str()); }
  String GetText() const override { return Narrow(WindowText(hwnd_)); }
  void SetFocus() override { ::SetFocus(hwnd_); }
  bool Focused() const override {
    HWND focus = GetFocus();
    return focus != nullptr && (focus == hwnd_ || IsChild(hwnd_, focus));
  }

 protected:
  // The height to give the native window for a control this high.
  virtual int NativeHeight(int height) const { return height; }

  HWND CreateChild(HWND parent, const wchar_t* cls, DWORD style, DWORD exStyle) {
    static int nextId = 100;  // below 100 are the dialogue commands (IDOK...)
    return CreateWindowExW(exStyle, cls, L"", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId++)), Instance(), nullptr);
  }

  // Controls whose styles cannot change once made are made again: the new
  // window takes the old one's place, bounds, font, state and text.
  void Replace(HWND fresh) {
    HWND old = hwnd_;
    const std::wstring text = WindowText(old);
    const bool hadFocus = Focused();
    SetWindowLongPtrW(old, GWLP_USERDATA, 0);
    Adopt(fresh);
    SetWindowPos(fresh, old, bounds_.Left, bounds_.Top, bounds_.Width, NativeHeight(bounds_.Height), SWP_NOACTIVATE);
    ApplyFont(font_);
    EnableWindow(fresh, enabled_);
    SetWindowTextW(fresh, text.c_str());
    DestroyWindow(old);
    ShowWindow(fresh, visible_ ? SW_SHOWNA : SW_HIDE);
    if (hadFocus) ::SetFocus(fresh);
  }

  TRect bounds_{};
  TFont font_{};
  bool visible_ = false;
  bool enabled_ = true;
};

// The child of form that holds window (itself, or the combo box around an edit).
inline HWND DirectChild(HWND form, HWND window) {
  while (window != nullptr && GetParent(window) != form) window = GetParent(window);
  return window;
}

// ---- Makers of the peers ------------------------------------------------------------

// Forms (form_window.cpp): their window class, registered once per program.
void RegisterFormClass();
std::unique_ptr<backend::IFormPeer> MakeFormPeer(backend::IPeerEvents& events, HICON bigIcon, HICON smallIcon);

// Controls (control_peers.cpp), inside a form's window.
std::unique_ptr<backend::IControlPeer> MakeLabelPeer(backend::IFormPeer& parent, backend::IPeerEvents& events);
std::unique_ptr<backend::IControlPeer> MakeButtonPeer(backend::IFormPeer& parent, backend::IPeerEvents& events);
std::unique_ptr<backend::IEditPeer> MakeEditPeer(backend::IFormPeer& parent, backend::IPeerEvents& events);
std::unique_ptr<backend::IComboBoxPeer> MakeComboBoxPeer(backend::IFormPeer& parent, backend::IPeerEvents& events);
std::unique_ptr<backend::IMemoPeer> MakeMemoPeer(backend::IFormPeer& parent, backend::IPeerEvents& events);

}  // namespace vcl::win32
