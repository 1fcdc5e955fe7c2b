// The Windows API backend: the window classes over the system's own controls
// (a window class of ours for forms; STATIC, BUTTON, EDIT and COMBOBOX for the
// controls; MessageBoxW for dialogues). Texts cross as UTF-16.
#include "vcl/backend.h"
#include "vcl/controls.h"
#include "vcl/forms.h"
#include "vcl/win32/handles.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vcl::win32 {
namespace {

// ---- Text --------------------------------------------------------------------

std::wstring Wide(const String& s) {
  // The conversion call fails on a length of zero, so empty text is answered before it.
  if (s.empty()) return {};
  // A first call with no output buffer only measures, the second fills. Passing the byte count
  // instead of -1 keeps a terminator out of n: "é" is 2 bytes in UTF-8 and gives n = 1, a
  // character outside the basic plane is 4 bytes and gives n = 2.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The inverse of Wide, with the same measure-then-fill pair of calls; here n counts bytes, so one
// UTF-16 unit "é" gives n = 2.
String Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  String s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// The layer writes line breaks as "\n"; multi-line edits want "\r\n".
String ToCrLf(const String& text) {
  String out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The look back is at the input, not at out, so a pair that is already complete is left alone:
    // "a\nb" becomes "a\r\nb", and "a\r\nb" passes unchanged.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Drops a "\r" only when a "\n" follows directly. A lone "\r", also one at the very end, is kept
// as text.
String FromCrLf(const String& text) {
  String out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  // One unit more than the length, because GetWindowTextW writes a terminator and counts it in the
  // size it is given.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
  // The length asked for beforehand may be larger than what is copied, so the string is cut to the
  // real count; this also removes the terminator.
  text.resize(static_cast<std::size_t>(std::max(0, copied)));
  return text;
}

// ---- Colours and fonts -----------------------------------------------------------

// System colours name a COLOR_* index in their low byte, as GetSysColor takes it.
COLORREF ToColorRef(TColor c) {
  // The flag bit decides how the value is read: with it, the low byte is an index to look up at
  // the time of the call; without it, the low three bytes are the colour itself, so 0x0000FF is
  // pure red.
  if (c & clSystemColor) return GetSysColor(static_cast<int>(c & 0xFF));
  return static_cast<COLORREF>(c & 0xFFFFFF);  // both are 0x00BBGGRR
}

// The caller owns the font returned and must release it with DeleteObject; ApplyFont and the
// destructor of NativeWindow do so.
HFONT MakeFont(const TFont& f) {
  // A negative height is the character height in pixels, a positive one the
  // cell height: the meaning CreateFontW gives the sign, at 96 pixels per inch.
  return CreateFontW(f.Height, 0, 0, 0, f.Style.Contains(fsBold) ? FW_BOLD : FW_NORMAL,
                     f.Style.Contains(fsItalic), f.Style.Contains(fsUnderline), f.Style.Contains(fsStrikeOut),
                     static_cast<BYTE>(f.Charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, Wide(f.Name).c_str());
}

// ---- Native windows --------------------------------------------------------------

enum class Kind { Form, Label, Button, Edit, ComboBox, Memo };

// What every peer knows of its native window. Each window's GWLP_USERDATA
// points back here, so the form's window procedure finds the peer of a
// control that reports a click or asks for its colours.
class NativeWindow {
 public:
  // No window exists yet at this point. The derived constructor makes one and hands it to Adopt;
  // until then hwnd_ is null. The events object is held by reference and must outlive the peer.
  NativeWindow(backend::IPeerEvents& events, Kind kind) : events_(events), kind_(kind) {}
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  virtual ~NativeWindow() {
    // A form takes its child windows with it when it is destroyed, so a control's handle may
    // already be dead here; IsWindow keeps it from being destroyed twice.
    if (hwnd_ != nullptr && IsWindow(hwnd_)) {
      // Cleared before DestroyWindow, which sends messages while it works: the derived part of
      // this object is already gone, and the form procedure must no longer find it.
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
    // Deleted after the window, which would otherwise still be drawing with it.
    if (font_ != nullptr) DeleteObject(font_);
  }

  // Gives null for a null handle and for a window whose user data is zero, as it is before Adopt
  // and after the peer has let go. The value read back has to be the NativeWindow pointer that
  // Adopt stored: in Peer this base comes second, so its address need not be that of the whole
  // object.
  static NativeWindow* Of(HWND hwnd) {
    return hwnd != nullptr ? reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
  }

  HWND Handle() const { return hwnd_; }
  Kind WindowKind() const { return kind_; }
  backend::IPeerEvents& Events() const { return events_; }
  TColor TextColor() const { return fontColor_; }

 protected:
  // Ties window and peer together in both directions. Messages sent during CreateWindowExW come
  // before this, so FormProcedure leaves them to the default handling.
  void Adopt(HWND hwnd) {
    hwnd_ = hwnd;
    if (hwnd_ != nullptr) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  void ApplyFont(const TFont& font) {
    // The control goes on using the old font until WM_SETFONT has given it the new one, and it
    // never takes ownership. Hence the order: make, set, then delete the old.
    HFONT old = font_;
    font_ = MakeFont(font);
    // The colour is no part of a GDI font. It is kept here for the form, which reads it through
    // TextColor() when a label or an edit asks for its colours.
    fontColor_ = font.Color;
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    if (old != nullptr) DeleteObject(old);
  }
  HFONT FontHandle() const { return font_; }

  // Not fixed for the peer's lifetime: Replace swaps in another window.
  HWND hwnd_ = nullptr;

 private:
  backend::IPeerEvents& events_;
  Kind kind_;
  HFONT font_ = nullptr;
  // This value also stands for "no colour of its own": WM_CTLCOLOREDIT then leaves the default
  // text colour in place.
  TColor fontColor_ = clWindowText;
};

// The module of the running executable. The window class is registered under it and windows are
// created with it, so both must go on using the same one.
HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// What every control does, for a peer interface I.
template <class I>
class Peer : public I, public NativeWindow {
 public:
  using NativeWindow::NativeWindow;

  // Keeps the height as asked for, not the native one, so that Replace can work out NativeHeight
  // afresh from it.
  void SetBounds(const backend::TRect& r) override {
    bounds_ = r;
    SetWindowPos(hwnd_, nullptr, r.Left, r.Top, r.Width, NativeHeight(r.Height), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // SW_SHOWNA shows the control without activating it. The flag is remembered because Replace must
  // show, or keep hidden, the window it puts in place.
  void SetVisible(bool visible) override {
    visible_ = visible;
    ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
  }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    EnableWindow(hwnd_, enabled);
  }
  void SetFont(const TFont& font) override {
    // This is the TFont description, not the HFONT of the same name in NativeWindow. Replace needs
    // it to make the font again for a new window.
    font_ = font;
    ApplyFont(font);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  void SetText(const String& text) override { SetWindowTextW(hwnd_, Wide(text).c_str()); }
  String GetText() const override { return Narrow(WindowText(hwnd_)); }
  void SetFocus() override { ::SetFocus(hwnd_); }
  // The second test is for the combo box, where the focus sits in the edit inside it and not in
  // the window this peer holds.
  bool Focused() const override {
    HWND focus = GetFocus();
    return focus != nullptr && (focus == hwnd_ || IsChild(hwnd_, focus));
  }

 protected:
  // The height to give the native window for a control this high.
  virtual int NativeHeight(int height) const { return height; }

  // The window starts hidden and with no size; SetBounds and SetVisible follow. The counter is
  // separate for each interface I, so two controls of different kinds may carry the same number.
  // That does no harm because the form tells its controls apart by window handle, not by id.
  HWND CreateChild(HWND parent, const wchar_t* cls, DWORD style, DWORD exStyle) {
    static int nextId = 100;  // below 100 are the dialogue commands (IDOK...)
    // For a child window the menu argument carries the control's id.
    return CreateWindowExW(exStyle, cls, L"", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId++)), Instance(), nullptr);
  }

  // Controls whose styles cannot change once made are made again: the new
  // window takes the old one's place, bounds, font, state and text.
  void Replace(HWND fresh) {
    HWND old = hwnd_;
    // Text and focus are read while hwnd_ is still the old window; after Adopt, Focused() would be
    // asking about the new one.
    const std::wstring text = WindowText(old);
    const bool hadFocus = Focused();
    // From here on, notifications that the old window sends, also while it is being destroyed, no
    // longer lead to this peer.
    SetWindowLongPtrW(old, GWLP_USERDATA, 0);
    Adopt(fresh);
    // Placing the new window directly behind the old one in the Z order gives it the same turn in
    // the tab order once the old one is gone.
    SetWindowPos(fresh, old, bounds_.Left, bounds_.Top, bounds_.Width, NativeHeight(bounds_.Height), SWP_NOACTIVATE);
    ApplyFont(font_);
    EnableWindow(fresh, enabled_);
    SetWindowTextW(fresh, text.c_str());
    DestroyWindow(old);
    ShowWindow(fresh, visible_ ? SW_SHOWNA : SW_HIDE);
    // Destroying the old window took the focus away from the control, so it is given back last,
    // when the new window is enabled and shown again as before.
    if (hadFocus) ::SetFocus(fresh);
  }

  // The state that a new window cannot know by itself; the setters above record it and Replace
  // plays it back.
  backend::TRect bounds_{};
  TFont font_{};
  bool visible_ = false;
  bool enabled_ = true;
};

// The cast goes sideways from the interface to the other base of the peer. On a parent that is no
// NativeWindow the reference form throws std::bad_cast instead of giving null.
HWND ParentHandle(backend::IParentPeer& parent) { return dynamic_cast<NativeWindow&>(parent).Handle(); }

// ---- Forms ---------------------------------------------------------------------

const wchar_t kFormClass[] = L"VclFormWindow";

// A sizeable frame, and a value outside the enumeration, end at the last line. A single frame can
// be minimised but has neither a maximise box nor a sizing border; a dialogue frame has just a
// caption and the system menu.
DWORD FrameStyle(TFormBorderStyle style) {
  switch (style) {
    case bsNone:
      return WS_POPUP;
    case bsSingle:
      return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    case bsDialog:
      return WS_POPUP | WS_CAPTION | WS_SYSMENU;
    case bsSizeable:
      break;
  }
  return WS_OVERLAPPEDWINDOW;
}

DWORD FrameExStyle(TFormBorderStyle style) {
  return WS_EX_CONTROLPARENT | (style == bsDialog ? WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE : 0);
}

// The child of form that holds window (itself, or the combo box around an edit).
HWND DirectChild(HWND form, HWND window) {
  while (window != nullptr && GetParent(window) != form) window = GetParent(window);
  // Climbs until the parent is the form: from the edit inside a combo box it stops at the combo
  // box. For the form itself, or a window that is not below it, the climb runs out and the result
  // is null.
  return window;
}

// The top-level window together with its background brush and its message handling. Controls
// report to their parent window, so Handle also receives their clicks and colour requests and
// passes them to the right peer through NativeWindow::Of.
class FormPeer final : public Peer<backend::IFormPeer> {
 public:
  FormPeer(backend::IPeerEvents& events, HICON bigIcon, HICON smallIcon) : Peer(events, Kind::Form) {
    Adopt(CreateWindowExW(FrameExStyle(style_), kFormClass, L"", FrameStyle(style_) | WS_CLIPCHILDREN, 0, 0, 0, 0,
                          nullptr, nullptr, Instance(), nullptr));
    // Tested before anything else uses the handle. The base classes are already built and clean up
    // by themselves when this throws.
    if (hwnd_ == nullptr) throw Exception("Impossible de créer la fenêtre");
    // The form only borrows the icons; the toolkit made them and destroys them.
    if (bigIcon != nullptr) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    if (smallIcon != nullptr) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    // Makes the first brush, which erasing the background needs from the first painting on.
    SetColor(clBtnFace);
  }
  ~FormPeer() override {
    // A brush from GetSysColorBrush belongs to the system and must not be deleted; one from
    // CreateSolidBrush must be.
    if (brush_ != nullptr && ownsBrush_) DeleteObject(brush_);
  }

  void SetBounds(const backend::TRect&) override {}  // a form is placed by SetPosition and SetClientSize
  void SetVisible(bool visible) override {
    visible_ = visible;
    if (visible) {
      ShowWindow(hwnd_, SW_SHOW);
      // Paints at once instead of waiting until the message loop gets round to it.
      UpdateWindow(hwnd_);
    } else {
      ShowWindow(hwnd_, SW_HIDE);
    }
  }
  // The description is not stored as it is for controls, since a form changes its frame in place
  // and never goes through Replace.
  void SetFont(const TFont& font) override { ApplyFont(font); }

  void SetColor(TColor color) override {
    if (brush_ != nullptr && ownsBrush_) DeleteObject(brush_);
    color_ = color;
    // Records which way the next line takes. A system colour borrows the system's brush; a plain
    // one such as 0x0000FF gets a solid brush that the next SetColor or the destructor has to
    // delete.
    ownsBrush_ = (color & clSystemColor) == 0;
    brush_ = ownsBrush_ ? CreateSolidBrush(ToColorRef(color)) : GetSysColorBrush(static_cast<int>(color & 0xFF));
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  void SetBorderStyle(TFormBorderStyle style) override {
    style_ = style;
    // Just these two bits survive the change. Without WS_VISIBLE a form on the screen would count
    // as hidden, and without WS_CLIPCHILDREN erasing would paint over the controls.
    const LONG_PTR keep = GetWindowLongPtrW(hwnd_, GWL_STYLE) & (WS_VISIBLE | WS_CLIPCHILDREN);
    SetWindowLongPtrW(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(FrameStyle(style)) | keep);
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, static_cast<LONG_PTR>(FrameExStyle(style)));
    // Windows caches the frame, so new style bits show only after a call with SWP_FRAMECHANGED.
    // The other flags leave position, size and order alone.
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // Another frame has other borders, so the same outer size would leave a different client area;
    // the size last asked for is applied again. Before the first SetClientSize both are 0 and
    // nothing is resized.
    if (clientWidth_ > 0 || clientHeight_ > 0) SetClientSize(clientWidth_, clientHeight_);
  }
  void SetPosition(int left, int top) override {
    SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetClientSize(int width, int height) override {
    clientWidth_ = width;
    clientHeight_ = height;
    // Grows the client rectangle by the frame. With borders of 8 and a top of 31, a client area of
    // 300 x 200 becomes (-8, -31, 308, 208), an outer size of 316 x 239.
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
    int frameWidth = frame.right - frame.left;
    int frameHeight = frame.bottom - frame.top;
    SetWindowPos(hwnd_, nullptr, 0, 0, frameWidth, frameHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Whatever the frame metrics really are, the client area ends at the size asked.
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    // Corrects by the difference between asked and measured. If the 200 asked for came out as 198,
    // the outer height goes from 239 to 241.
    if (client.right != width || client.bottom != height) {
      frameWidth += width - client.right;
      frameHeight += height - client.bottom;
      SetWindowPos(hwnd_, nullptr, 0, 0, frameWidth, frameHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // Screen coordinates, turned from right and bottom edges into width and height.
  backend::TRect GetFrameRect() const override {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  backend::TRect GetClientRect() const override {
    RECT r{};
    ::GetClientRect(hwnd_, &r);
    // A client rectangle starts at 0,0, so its right and bottom are already the size; the position
    // on the screen has to be fetched separately.
    POINT origin{0, 0};
    ClientToScreen(hwnd_, &origin);
    return {origin.x, origin.y, r.right, r.bottom};
  }
  backend::TRect GetDesktopRect() const override {
    // The size that stands if the system call fails. Otherwise it is replaced by the work area of
    // the primary screen, which leaves out the taskbar.
    RECT r{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  // Works in two passes: first the tab stop is given to the controls in the chain and taken from
  // the form's other children, then the Z order is put in line with the chain.
  void SetTabChain(const std::vector<backend::IControlPeer*>& chain) override {
    // The keyboard visits the children that have WS_TABSTOP in their Z order.
    std::vector<HWND> order;
    for (backend::IControlPeer* peer : chain) order.push_back(dynamic_cast<NativeWindow&>(*peer).Handle());
    // The walk follows the Z order, so it must finish before the second pass starts moving windows
    // about.
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      const bool stop = std::find(order.begin(), order.end(), child) != order.end();
      const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
      SetWindowLongPtrW(child, GWL_STYLE, stop ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    }
    // Each control is put directly behind the one before it. For a chain A, B, C: A goes to the
    // top, B behind A, C behind B, and children outside the chain end up after them.
    HWND after = HWND_TOP;
    for (HWND child : order) {
      SetWindowPos(child, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      after = child;
    }
  }

  // A case that returns has dealt with the message; one that breaks leaves it to DefWindowProcW at
  // the end.
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_SIZE:
        // A minimised window reports a client area of nothing, which must not reach the form as
        // its new size.
        if (wParam != SIZE_MINIMIZED) Events().PeerResized(LOWORD(lParam), HIWORD(lParam));
        return 0;
      case WM_CLOSE:
        // DefWindowProcW would destroy the window here, so the message is not passed on.
        Events().PeerCloseRequested();  // the window class closes or hides the window itself
        return 0;
      case WM_COMMAND: {
        // lParam is the handle of the control that reports. It is zero for a command from a menu
        // or an accelerator, and Of then gives null.
        NativeWindow* child = NativeWindow::Of(reinterpret_cast<HWND>(lParam));
        if (child != nullptr && child->WindowKind() == Kind::Button && HIWORD(wParam) == BN_CLICKED)
          child->Events().PeerClicked();
        return 0;
      }
      case WM_ERASEBKGND: {
        RECT r{};
        ::GetClientRect(hwnd_, &r);
        // WS_CLIPCHILDREN keeps the fill off the controls. The result 1 tells the system that the
        // background is done.
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush_);
        return 1;
      }
      case WM_CTLCOLORSTATIC: {
        // Labels draw on the form's own background, in their font's colour.
        NativeWindow* child = NativeWindow::Of(reinterpret_cast<HWND>(lParam));
        // Read-only and disabled edits send this message too; they keep the system's colours.
        if (child == nullptr || child->WindowKind() != Kind::Label) break;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ToColorRef(child->TextColor()));
        SetBkColor(dc, ToColorRef(color_));
        SetBkMode(dc, TRANSPARENT);
        // The control fills its area with the brush returned. It stays the property of the form.
        return reinterpret_cast<LRESULT>(brush_);
      }
      case WM_CTLCOLOREDIT: {
        // The default handling comes first because it sets the system's colours on the device
        // context; after it, the text colour alone is replaced and its brush is passed on.
        const LRESULT brush = DefWindowProcW(hwnd_, msg, wParam, lParam);
        NativeWindow* child = NativeWindow::Of(reinterpret_cast<HWND>(lParam));
        if (child == nullptr) child = NativeWindow::Of(GetParent(reinterpret_cast<HWND>(lParam)));  // combo's edit
        if (child != nullptr && child->TextColor() != clWindowText)
          SetTextColor(reinterpret_cast<HDC>(wParam), ToColorRef(child->TextColor()));
        return brush;
      }
      case WM_ACTIVATE:
        // The control that had the focus gets it back when the window is active again.
        if (LOWORD(wParam) == WA_INACTIVE) {
          // Remembers the form's direct child, so for a combo box the box and not its inner edit.
          // If the focus is not inside the form the earlier choice stands.
          HWND focus = DirectChild(hwnd_, GetFocus());
          if (focus != nullptr) lastFocus_ = focus;
        }
        return 0;
      case WM_SETFOCUS: {
        // The remembered window may have been destroyed since, for example by Replace, so it is
        // checked before use. Failing that, the first tab stop gets the focus; with no tab stop
        // the form itself keeps it.
        HWND target = lastFocus_ != nullptr && IsWindow(lastFocus_) && IsChild(hwnd_, lastFocus_)
                          ? lastFocus_
                          : GetNextDlgTabItem(hwnd_, nullptr, FALSE);
        if (target != nullptr) ::SetFocus(target);
        return 0;
      }
      // The message has two forms. With a non-zero low word in lParam, wParam is the window to go
      // to; otherwise wParam gives the direction, where non-zero means backwards.
      case WM_NEXTDLGCTL: {
        // Sent by multi-line edits for Tab: on to the next control.
        HWND target = LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                          : GetNextDlgTabItem(hwnd_, DirectChild(hwnd_, GetFocus()), wParam != 0);
        if (target != nullptr) ::SetFocus(target);
        return 0;
      }
      default:
        break;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }

 private:
  TFormBorderStyle style_ = bsSizeable;
  TColor color_ = clBtnFace;
  HBRUSH brush_ = nullptr;
  // True while brush_ came from CreateSolidBrush.
  bool ownsBrush_ = false;
  // The client size last asked for, kept for SetBorderStyle; a user dragging the border does not
  // change it here.
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  HWND lastFocus_ = nullptr;
};

// The window procedure registered for the form class. It finds the peer through the window's user
// data, so messages before Adopt or after the peer has let go get the default handling.
LRESULT CALLBACK FormProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  NativeWindow* peer = NativeWindow::Of(hwnd);
  if (peer == nullptr || peer->WindowKind() != Kind::Form) return DefWindowProcW(hwnd, msg, wParam, lParam);
  try {
    // The cast relies on the test above: FormPeer is the one class that passes Kind::Form to its
    // base.
    return static_cast<FormPeer*>(peer)->Handle(msg, wParam, lParam);
  } catch (...) {
    // Nothing may unwind through the system's frames.
    Application->HandleException(nullptr);
    return 0;
  }
}

// ---- Controls ------------------------------------------------------------------

class LabelPeer final : public Peer<backend::IControlPeer> {
 public:
  // SS_NOPREFIX shows an "&" as it stands instead of underlining the next letter.
  LabelPeer(backend::IParentPeer& parent, backend::IPeerEvents& events) : Peer(events, Kind::Label) {
    Adopt(CreateChild(ParentHandle(parent), L"STATIC", SS_LEFT | SS_NOPREFIX, 0));
  }
};

// Holds no click handling itself: the system sends the click as WM_COMMAND to the form, and
// FormPeer::Handle passes it to this peer's events.
class ButtonPeer final : public Peer<backend::IControlPeer> {
 public:
  ButtonPeer(backend::IParentPeer& parent, backend::IPeerEvents& events) : Peer(events, Kind::Button) {
    Adopt(CreateChild(ParentHandle(parent), L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0));
  }
};

class EditPeer final : public Peer<backend::IEditPeer> {
 public:
  EditPeer(backend::IParentPeer& parent, backend::IPeerEvents& events) : Peer(events, Kind::Edit) {
    Adopt(CreateChild(ParentHandle(parent), L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE));
    // Replaces the limit that a new edit starts with. The limit applies to what the user types;
    // text set by the program is not cut by it.
    SetMaxLength(0);
  }
  void SetMaxLength(int maxLength) override {
    // 0 lifts the control's own limit to the largest the system allows.
    SendMessageW(hwnd_, EM_SETLIMITTEXT, static_cast<WPARAM>(std::max(0, maxLength)), 0);
  }
  void SetReadOnly(bool readOnly) override { SendMessageW(hwnd_, EM_SETREADONLY, readOnly, 0); }
};

// Keeps its own copy of the items beside the system's list. The window can then be filled again
// after a change of style, and GetItemIndex can compare texts exactly. Positions in both must stay
// the same.
class ComboBoxPeer final : public Peer<backend::IComboBoxPeer> {
 public:
  ComboBoxPeer(backend::IParentPeer& parent, backend::IPeerEvents& events)
      : Peer(events, Kind::ComboBox), parent_(ParentHandle(parent)) {
    // Create reads parent_ and style_, so it runs in the body, after the members are initialised.
    Adopt(Create());
  }

  // With a pure drop-down list there is no edit part to write into, and the call does nothing; the
  // selection decides the text.
  void SetText(const String& text) override {
    if (style_ == csDropDown) SetWindowTextW(hwnd_, Wide(text).c_str());
  }
  void SetStyle(TComboBoxStyle style) override {
    if (style == style_) return;
    style_ = style;
    // Read before the window is replaced, because the new one starts without items and FillItems
    // leaves nothing selected. With no selection the index is -1, and setting -1 again selects
    // nothing.
    const int index = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
    Replace(Create());
    FillItems();
    SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  // Leaves nothing selected, so an index has to be set after the items, not before.
  void SetItems(const std::vector<String>& items) override {
    items_ = items;
    FillItems();
  }
  void SetItemHeight(int height) override {
    // The native height includes room for the list and so depends on this value; that is why the
    // bounds are applied once more below. A height of 0 or less is stored but not sent to the
    // control.
    itemHeight_ = height;
    if (height > 0) SendMessageW(hwnd_, CB_SETITEMHEIGHT, 0, height);
    SetBounds(bounds_);
  }
  int GetItemIndex() const override {
    const int current = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
    if (style_ == csDropDownList) return current;
    // The edit part shows what counts: the item it names, if any (exactly,
    // case included, where the system's own search ignores case).
    const String text = GetText();
    // The current item is tried first so that, of two items with equal text, the one chosen is
    // reported and not the first.
    if (current >= 0 && static_cast<std::size_t>(current) < items_.size() &&
        items_[static_cast<std::size_t>(current)] == text)
      return current;
    // With items "Paris" and "paris" and the text "paris", a current index of 0 fails the test
    // above and the search finds 1. Text that matches no item gives -1.
    const auto found = std::find(items_.begin(), items_.end(), text);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
  }
  // An index of -1 clears the selection.
  void SetItemIndex(int index) override { SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
  void SetBounds(const backend::TRect& r) override {
    // Records the bounds and sizes the window including its list. The message after it addresses
    // the selection field by the index -1: a box 21 high gets a field of 21 - 6 = 15.
    Peer::SetBounds(r);
    // The closed box is as high as designed: its selection field fills it
    // inside the three-pixel border, whatever the font's own height.
    SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), std::max(1, r.Height - 6));
  }

 protected:
  // The window of a drop-down combo box includes its list: room for eight items.
  int NativeHeight(int height) const override { return height + 8 * std::max(itemHeight_, 1) + 2; }

 private:
  // Only makes a window from the current style; the caller must pass it to Adopt or Replace.
  // CBS_SORT is left out on purpose of order: a sorted list would no longer match the positions in
  // items_.
  HWND Create() {
    const DWORD kind = style_ == csDropDown ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST;
    return CreateChild(parent_, L"COMBOBOX", kind | WS_VSCROLL | WS_TABSTOP, 0);
  }
  void FillItems() {
    // Emptied first, as CB_ADDSTRING appends. The converted text lives until the send returns,
    // which is enough because the list keeps its own copy.
    SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0);
    for (const String& item : items_)
      SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }

  // Kept because a change of style makes a new window under the same parent.
  HWND parent_;
  TComboBoxStyle style_ = csDropDown;
  std::vector<String> items_;
  // Also sets the room for the open list: with 13, a box 21 high gets a window of 21 + 8 * 13 + 2
  // = 127.
  int itemHeight_ = 13;
};

// A multi-line edit that is made again when its scroll bars or wrapping change. Replace moves the
// native text across as it is, with its "\r\n" breaks, so no conversion is needed there.
class MemoPeer final : public Peer<backend::IMemoPeer> {
 public:
  MemoPeer(backend::IParentPeer& parent, backend::IPeerEvents& events)
      : Peer(events, Kind::Memo), parent_(ParentHandle(parent)) {
    Adopt(Create());
  }

  // GetText undoes this conversion, so "a\nb" set here is read back as "a\nb".
  void SetText(const String& text) override { SetWindowTextW(hwnd_, Wide(ToCrLf(text)).c_str()); }
  String GetText() const override { return FromCrLf(Peer::GetText()); }
  void SetScrollBars(TScrollStyle bars) override {
    // An unchanged value returns early, which spares the making of a new window.
    if (bars == bars_) return;
    bars_ = bars;
    Replace(Create());
  }
  void SetWordWrap(bool wrap) override {
    if (wrap == wrap_) return;
    wrap_ = wrap;
    Replace(Create());
  }
  void SetReadOnly(bool readOnly) override { SendMessageW(hwnd_, EM_SETREADONLY, readOnly, 0); }
  void AppendText(const String& text) override {
    // Counted in the control's own text, "\r" included, which is also how EM_SETSEL counts. Start
    // and end are equal, so the selection is empty and EM_REPLACESEL inserts at the end instead of
    // overwriting.
    const int end = GetWindowTextLengthW(hwnd_);
    SendMessageW(hwnd_, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(ToCrLf(text)).c_str()));
    // The caret follows, so the newest text is in view.
    SendMessageW(hwnd_, EM_SCROLLCARET, 0, 0);
  }

 private:
  // Turns bars_ and wrap_ into styles. With both bars and no wrapping, the edit is made with both
  // scroll styles; with both bars and wrapping, it is made with the vertical one and the
  // horizontal bar is added below.
  HWND Create() {
    const bool horizontal = bars_ == ssHorizontal || bars_ == ssBoth;
    const bool vertical = bars_ == ssVertical || bars_ == ssBoth;
    // An edit made with WS_HSCROLL scrolls sideways instead of wrapping: a
    // wrapping memo gets its horizontal bar after it is made, shown and idle.
    DWORD style = ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_NOHIDESEL | WS_TABSTOP;
    if (vertical) style |= WS_VSCROLL;
    if (!wrap_) style |= ES_AUTOHSCROLL | (horizontal ? WS_HSCROLL : 0);
    HWND hwnd = CreateChild(parent_, L"EDIT", style, WS_EX_CLIENTEDGE);
    // Lifts the limit on typed text that a new edit starts with. It is done here so that a window
    // made for Replace gets it too.
    SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
    if (wrap_ && horizontal) {
      SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_HSCROLL);
      // Makes the system work out the frame again, now with room for the bar.
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      // The range of 0 to 0 leaves nothing to scroll. SIF_DISABLENOSCROLL then greys the bar,
      // where it would otherwise be hidden.
      SCROLLINFO idle{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0};
      SetScrollInfo(hwnd, SB_HORZ, &idle, TRUE);
    }
    return hwnd;
  }

  HWND parent_;
  TScrollStyle bars_ = ssNone;
  bool wrap_ = true;
};

// ---- Toolkit -------------------------------------------------------------------

UINT BoxButtons(TMsgDlgButtons b) {
  // The system offers fixed sets of buttons, so the one asked for is matched against them in
  // order, and buttons beyond the match are not shown: Yes, No and OK give Yes and No. A set that
  // matches none, the empty one included, gets OK alone.
  const bool yes = b.Contains(mbYes), no = b.Contains(mbNo), ok = b.Contains(mbOK), cancel = b.Contains(mbCancel);
  if (b.Contains(mbAbort) && b.Contains(mbRetry) && b.Contains(mbIgnore)) return MB_ABORTRETRYIGNORE;
  if (yes && no) return cancel ? MB_YESNOCANCEL : MB_YESNO;
  if (b.Contains(mbRetry) && cancel) return MB_RETRYCANCEL;
  if (ok && cancel) return MB_OKCANCEL;
  return MB_OK;
}

// The custom type adds no flag, so its box has no icon.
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
    // Also taken for 0, which MessageBoxW returns when it could not show the box.
    default:
      return mrNone;
  }
}

// The program's icon resource (group 1), written by the build beside the version block.
constexpr WORD kIconResource = 1;

// Makes the peers, runs the message loop and owns the program's icons. It has to exist before the
// first form is made, because its constructor registers the class that forms use.
class Win32Toolkit final : public backend::IToolkit {
 public:
  Win32Toolkit() {
    // No background brush is set in the zeroed structure, so erasing is left to the form, which
    // does it in its own colour.
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = FormProcedure;
    cls.hInstance = Instance();
    cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    cls.lpszClassName = kFormClass;
    // A class left registered by an earlier toolkit in the same process is accepted; another
    // failure throws, since no form could be created.
    if (RegisterClassExW(&cls) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      throw Exception("Impossible d'enregistrer la classe de fenêtre");
  }
  ~Win32Toolkit() override {
    // Neither icon is loaded as a shared one, so both have to be destroyed here.
    for (HICON icon : {bigIcon_, smallIcon_})
      if (icon != nullptr) DestroyIcon(icon);
  }

  std::unique_ptr<backend::IFormPeer> CreateForm(backend::IPeerEvents& events) override {
    // The form is given the icons as they are now; a null one is skipped there.
    return std::make_unique<FormPeer>(events, bigIcon_, smallIcon_);
  }
  std::unique_ptr<backend::IControlPeer> CreateLabel(backend::IParentPeer& parent,
                                                     backend::IPeerEvents& events) override {
    return std::make_unique<LabelPeer>(parent, events);
  }
  std::unique_ptr<backend::IControlPeer> CreateButton(backend::IParentPeer& parent,
                                                      backend::IPeerEvents& events) override {
    return std::make_unique<ButtonPeer>(parent, events);
  }
  std::unique_ptr<backend::IEditPeer> CreateEdit(backend::IParentPeer& parent, backend::IPeerEvents& events) override {
    return std::make_unique<EditPeer>(parent, events);
  }
  std::unique_ptr<backend::IComboBoxPeer> CreateComboBox(backend::IParentPeer& parent,
                                                         backend::IPeerEvents& events) override {
    return std::make_unique<ComboBoxPeer>(parent, events);
  }
  std::unique_ptr<backend::IMemoPeer> CreateMemo(backend::IParentPeer& parent, backend::IPeerEvents& events) override {
    return std::make_unique<MemoPeer>(parent, events);
  }

  void RunMessageLoop() override {
    MSG msg{};
    while (!quitRequested_ && GetMessageW(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
    // Cleared on the way out so that the loop can be run again. It also ends when GetMessageW
    // gives 0 for WM_QUIT or -1 for an error.
    quitRequested_ = false;
  }
  void Quit() override {
    // The flag alone would go unnoticed while GetMessageW waits, hence the empty message after it.
    // That message goes to the calling thread, so this must be called on the thread that runs the
    // loop.
    quitRequested_ = true;
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);  // wakes the loop up
  }
  void ProcessMessages() override {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Peeking has removed the message, so it is posted again for the outer loop. Without the
      // break, the next peek would fetch it once more and this loop would not end.
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // left for whoever runs the loop
        break;
      }
      Dispatch(msg);
    }
  }

  TModalResult ShowMessageBox(const TDialogue& d) override {
    // Null when this thread has no active window. MB_TASKMODAL then blocks the thread's top-level
    // windows, as there is no owner to disable.
    HWND owner = GetActiveWindow();
    const UINT type = BoxButtons(d.Buttons) | BoxIcon(d.Type) | (owner == nullptr ? MB_TASKMODAL : MB_APPLMODAL);
    return FromBoxAnswer(MessageBoxW(owner, Wide(d.Text).c_str(), Wide(d.Title).c_str(), type));
  }

  String ProgramName() const override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n == 0) return {};
      // A path that does not fit is cut and the result equals the buffer size, so only a smaller n
      // is complete. The buffer doubles until it fits: 260, 520, 1040.
      if (n < path.size()) {
        path.resize(n);
        break;
      }
      path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    std::wstring file = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // The last dot counts: "My.Tool.exe" gives "My.Tool". A dot in first place is part of the
    // name, so ".tool" stays whole.
    const auto dot = file.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) file.resize(dot);
    return Narrow(file);
  }
  void SetProgramIcon(std::span<const std::uint8_t> png) override {
    // The icon resource of the executable first; else the PNG bytes, which
    // the system reads as an icon image of their own.
    const int big = GetSystemMetrics(SM_CXICON);
    // Windows shows a large and a small icon in different places; each is loaded at its own size
    // instead of being scaled from the other.
    const int small = GetSystemMetrics(SM_CXSMICON);
    for (auto [icon, size] : {std::pair{&bigIcon_, big}, std::pair{&smallIcon_, small}}) {
      if (*icon != nullptr) DestroyIcon(*icon);
      *icon = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size, 0));
      // With neither a resource nor PNG bytes the icon stays null, and forms keep the system's
      // default.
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
    // GetKeyState is negative while a key is down, so Tab together with Ctrl or Alt is not taken
    // here. Handling the key before TranslateMessage also means that no tab character is produced
    // for a memo to insert.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 &&
        GetKeyState(VK_MENU) >= 0) {
      HWND form = GetAncestor(msg.hwnd, GA_ROOT);
      NativeWindow* peer = NativeWindow::Of(form);
      if (peer != nullptr && peer->WindowKind() == Kind::Form) {
        const bool back = GetKeyState(VK_SHIFT) < 0;
        // The search starts from the form's direct child: when the key comes from the edit inside
        // a combo box, it has to go on from the box.
        HWND next = GetNextDlgTabItem(form, DirectChild(form, msg.hwnd), back);
        if (next != nullptr) {
          SetFocus(next);
          // Edits answer with this flag, and their whole text is selected on arrival, as in the
          // system's dialogues; 0 to -1 means everything.
          if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(next, EM_SETSEL, 0, -1);
        }
        // The key is used up here even when there is no other control to go to.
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

// Null for a null control, for one without a peer, and for a peer that is no NativeWindow. The
// handle should be fetched anew when needed and not stored: a combo box or memo gets another
// window when its style, scroll bars or wrapping change.
HWND HandleOf(const TControl* control) {
  if (control == nullptr || control->Peer() == nullptr) return nullptr;
  auto* native = dynamic_cast<NativeWindow*>(control->Peer());
  return native != nullptr ? native->Handle() : nullptr;
}

namespace {
// Linked in whole (an object library), so this runs in every program that
// links the backend.
const bool kRegistered = (backend::RegisterToolkitFactory(
                              []() -> std::unique_ptr<backend::IToolkit> { return std::make_unique<Win32Toolkit>(); }),
                          true);
}  // namespace

}  // namespace vcl::win32
