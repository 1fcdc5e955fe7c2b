// The form's native window: a window class of the backend's own, whose
// window procedure reports resizing and closing, routes the children's
// clicks and colours, and keeps the keyboard focus among the children.
#include <algorithm>
#include <vector>

#include "messages.h"
#include "native_window.h"

namespace vcl::win32 {
namespace {

// Turns system messages for a top-level window into calls on the form's event sink, and the form's
// settings into window styles, sizes and brushes. RegisterFormClass has to succeed before
// MakeFormPeer can create a window. Each message then enters FormProcedure, which finds the peer
// through the window's user data and passes it to Handle; what Handle does not answer goes to
// DefWindowProcW. Painting and label colours share brush_ and color_, which SetColor keeps in
// step, while the focus messages share lastFocus_.
const wchar_t kFormClass[] = L"VclFormWindow";

// bsSizeable leaves the switch for the final return, which also catches a value outside the
// enumeration. None of these styles holds WS_VISIBLE or WS_CLIPCHILDREN, so callers add or keep
// those themselves.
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
// One item of a combo box's list (or the selection field of a drop-down
// list), as the system draws one: its text in the control's font, on the
// highlight colour when selected.
void DrawComboItem(const DRAWITEMSTRUCT& item) {
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  HDC dc = item.hDC;
  FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // An itemID of -1 means there is no item to draw, as in an empty list or a box with no
  // selection; only the background and the focus rectangle are drawn then.
  if (item.itemID != static_cast<UINT>(-1)) {
    const auto length = SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0);
    // CB_GETLBTEXT also writes a terminating null, so a text of 5 characters needs a buffer of 6,
    // cut back to 5 afterwards. A failed length query gives a negative number and is treated as
    // empty text.
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    // The lookup gives nullptr while Replace is retiring a combo box, since it clears the old
    // window's user data before destroying it.
    NativeWindow* combo = NativeWindow::Of(item.hwndItem);
    const TColor color = combo != nullptr ? combo->TextColor() : clWindowText;
    SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ToColorRef(color));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    RECT r = item.rcItem;
    r.left += 2;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old);
  }
  if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &item.rcItem);
}

class FormPeer final : public Peer<backend::IFormPeer> {
 public:
  FormPeer(backend::IPeerEvents& events, HICON bigIcon, HICON smallIcon) : Peer(events, Kind::Form) {
    // Messages sent during creation find no peer yet and get the default handling; Handle sees
    // them only once Adopt has stored the pointer. Adopt accepts a null handle, so the failure
    // test can follow it.
    Adopt(CreateWindowExW(FrameExStyle(style_), kFormClass, L"", FrameStyle(style_) | WS_CLIPCHILDREN, 0, 0, 0, 0,
                          nullptr, nullptr, Instance(), nullptr));
    if (hwnd_ == nullptr) throw Exception(messages::kCannotCreateWindow);
    if (bigIcon != nullptr) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    if (smallIcon != nullptr) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    // Gives brush_ its first value, which WM_ERASEBKGND and WM_CTLCOLORSTATIC rely on.
    SetColor(clBtnFace);
  }
  ~FormPeer() override {
    if (brush_ != nullptr && ownsBrush_) DeleteObject(brush_);
  }

  void SetBounds(const TRect&) override {}  // a form is placed by SetPosition and SetClientSize
  void SetVisible(bool visible) override {
    visible_ = visible;
    if (visible) {
      ShowWindow(hwnd_, SW_SHOW);
      UpdateWindow(hwnd_);
    } else {
      ShowWindow(hwnd_, SW_HIDE);
    }
  }
  // Peer's version also copies the font into its own font_ for Replace, which a form never calls.
  void SetFont(const TFont& font) override { ApplyFont(font); }

  // Only brushes from CreateSolidBrush belong to the form. Those from GetSysColorBrush are the
  // system's and must not be deleted, so ownsBrush_ has to change together with brush_.
  void SetColor(TColor color) override {
    if (brush_ != nullptr && ownsBrush_) DeleteObject(brush_);
    color_ = color;
    ownsBrush_ = (color & clSystemColor) == 0;
    brush_ = ownsBrush_ ? CreateSolidBrush(ToColorRef(color)) : GetSysColorBrush(static_cast<int>(color & 0xFF));
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  void SetBorderStyle(TFormBorderStyle style) override {
    style_ = style;
    // The new frame style replaces the whole style word, so the visible and clipping bits are
    // carried over; otherwise a shown form would lose its visible flag.
    const LONG_PTR keep = GetWindowLongPtrW(hwnd_, GWL_STYLE) & (WS_VISIBLE | WS_CLIPCHILDREN);
    SetWindowLongPtrW(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(FrameStyle(style)) | keep);
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, static_cast<LONG_PTR>(FrameExStyle(style)));
    // The system caches frame metrics, and SWP_FRAMECHANGED makes it apply the new styles. The
    // client size is set again afterwards because the new frame may be thicker or thinner.
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (clientWidth_ > 0 || clientHeight_ > 0) SetClientSize(clientWidth_, clientHeight_);
  }
  void SetPosition(int left, int top) override {
    SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetClientSize(int width, int height) override {
    clientWidth_ = width;
    clientHeight_ = height;
    RECT frame{0, 0, width, height};
    // The result reaches outside the client area, so left and top are usually negative. If a 300
    // by 200 client gives (-8, -31, 308, 208), the window must be 316 by 239.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
    int frameWidth = frame.right - frame.left;
    int frameHeight = frame.bottom - frame.top;
    SetWindowPos(hwnd_, nullptr, 0, 0, frameWidth, frameHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Whatever the frame metrics really are, the client area ends at the size asked.
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    // Corrects by the difference: if 200 was asked and the client area came out 180 high, the
    // window grows by 20.
    if (client.right != width || client.bottom != height) {
      frameWidth += width - client.right;
      frameHeight += height - client.bottom;
      SetWindowPos(hwnd_, nullptr, 0, 0, frameWidth, frameHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  TRect GetFrameRect() const override {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  TRect GetClientRect() const override {
    RECT r{};
    ::GetClientRect(hwnd_, &r);
    // A client rectangle starts at 0,0, so right and bottom already are its width and height; only
    // the origin needs converting to screen coordinates.
    POINT origin{0, 0};
    ClientToScreen(hwnd_, &origin);
    return {origin.x, origin.y, r.right, r.bottom};
  }
  TRect GetDesktopRect() const override {
    // These values remain as the answer if the system cannot supply the work area.
    RECT r{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  // Works in two passes: first every direct child gains or loses WS_TABSTOP according to whether
  // it is in the chain, then the chain is stacked from the top. For A, B, C, A goes to the top, B
  // just below A and C just below B. Children outside the chain end up beneath them.
  void SetTabChain(const std::vector<backend::IControlPeer*>& chain) override {
    // The keyboard visits the children that have WS_TABSTOP in their Z order.
    std::vector<HWND> order;
    for (backend::IControlPeer* peer : chain) order.push_back(dynamic_cast<NativeWindow&>(*peer).Handle());
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      const bool stop = std::find(order.begin(), order.end(), child) != order.end();
      const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
      SetWindowLongPtrW(child, GWL_STYLE, stop ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    }
    HWND after = HWND_TOP;
    for (HWND child : order) {
      SetWindowPos(child, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      after = child;
    }
  }

  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_SIZE:
        // Minimising is not reported, so the form's layout is not squeezed into an empty client
        // area.
        if (wParam != SIZE_MINIMIZED) Events().PeerResized(LOWORD(lParam), HIWORD(lParam));
        return 0;
      case WM_CLOSE:
        Events().PeerCloseRequested();  // the window class closes or hides the window itself
        return 0;
      case WM_COMMAND: {
        // lParam is zero for menu and accelerator commands, which gives no child. Notifications
        // from edits and combo boxes arrive here too and are dropped by the kind test.
        NativeWindow* child = NativeWindow::Of(reinterpret_cast<HWND>(lParam));
        if (child != nullptr && child->WindowKind() == Kind::Button && HIWORD(wParam) == BN_CLICKED)
          child->Events().PeerClicked();
        return 0;
      }
      case WM_ERASEBKGND: {
        RECT r{};
        ::GetClientRect(hwnd_, &r);
        // The window class has no background brush, so erasing depends on this; returning 1 tells
        // the system that it is done.
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush_);
        return 1;
      }
      case WM_CTLCOLORSTATIC: {
        // Labels draw on the form's own background, in their font's colour.
        NativeWindow* child = NativeWindow::Of(reinterpret_cast<HWND>(lParam));
        // Read-only and disabled edits send this message as well; they keep the default colours.
        if (child == nullptr || child->WindowKind() != Kind::Label) break;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ToColorRef(child->TextColor()));
        SetBkColor(dc, ToColorRef(color_));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(brush_);
      }
      case WM_MEASUREITEM: {
        // A combo box's items while it is being made, before it knows its
        // font: the peer sets their height as soon as it has the window.
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item->CtlType != ODT_COMBOBOX) break;
        // Matches the itemHeight_ a ComboBoxPeer starts with.
        item->itemHeight = 13;
        return TRUE;
      }
      case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType != ODT_COMBOBOX) break;
        DrawComboItem(*item);
        return TRUE;
      }
      case WM_CTLCOLOREDIT: {
        // The default handling comes first because it sets the system's colours on the device
        // context; a colour of the control's own then overrides the text colour.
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
          // DirectChild turns the edit inside a combo box into the combo box itself. It gives
          // nullptr when the form has the focus, and the earlier lastFocus_ is then kept.
          HWND focus = DirectChild(hwnd_, GetFocus());
          if (focus != nullptr) lastFocus_ = focus;
        }
        return 0;
      case WM_SETFOCUS: {
        // The remembered window may be gone, for instance after Replace made a control anew, and
        // its handle may since be reused elsewhere, so both tests are needed. Failing them, the
        // first tab stop gets the focus.
        HWND target = lastFocus_ != nullptr && IsWindow(lastFocus_) && IsChild(hwnd_, lastFocus_)
                          ? lastFocus_
                          : GetNextDlgTabItem(hwnd_, nullptr, FALSE);
        if (target != nullptr) ::SetFocus(target);
        return 0;
      }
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
  bool ownsBrush_ = false;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  // Not owned and possibly stale; check it before use, as WM_SETFOCUS does.
  HWND lastFocus_ = nullptr;
};

LRESULT CALLBACK FormProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  NativeWindow* peer = NativeWindow::Of(hwnd);
  if (peer == nullptr || peer->WindowKind() != Kind::Form) return DefWindowProcW(hwnd, msg, wParam, lParam);
  try {
    // The cast is valid because only FormPeer passes Kind::Form to its base. ~NativeWindow clears
    // the user data before DestroyWindow, so the last messages do not reach a half-destroyed
    // FormPeer.
    return static_cast<FormPeer*>(peer)->Handle(msg, wParam, lParam);
  } catch (...) {
    // Nothing may unwind through the system's frames.
    Application->HandleException(nullptr);
    return 0;
  }
}


}  // namespace

void RegisterFormClass() {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof(cls);
  cls.style = CS_DBLCLKS;
  cls.lpfnWndProc = FormProcedure;
  cls.hInstance = Instance();
  cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  cls.lpszClassName = kFormClass;
  // A class that is already registered counts as success, so calling this again does no harm.
  if (RegisterClassExW(&cls) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw Exception(messages::kCannotRegisterWindowClass);
}

std::unique_ptr<backend::IFormPeer> MakeFormPeer(backend::IPeerEvents& events, HICON bigIcon, HICON smallIcon) {
  return std::make_unique<FormPeer>(events, bigIcon, smallIcon);
}

}  // namespace vcl::win32
