// The controls' native windows: the system's STATIC, BUTTON, EDIT and
// COMBOBOX classes inside a form's window.
#include <algorithm>
#include <vector>

#include "native_window.h"

namespace vcl::win32 {
namespace {

HWND ParentHandle(backend::IFormPeer& parent) { return dynamic_cast<NativeWindow&>(parent).Handle(); }

class LabelPeer final : public Peer<backend::IControlPeer> {
 public:
  LabelPeer(backend::IFormPeer& parent, backend::IPeerEvents& events) : Peer(events, Kind::Label) {
    Adopt(CreateChild(ParentHandle(parent), L"STATIC", SS_LEFT | SS_NOPREFIX, 0));
  }
};

class ButtonPeer final : public Peer<backend::IControlPeer> {
 public:
  ButtonPeer(backend::IFormPeer& parent, backend::IPeerEvents& events) : Peer(events, Kind::Button) {
    Adopt(CreateChild(ParentHandle(parent), L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0));
  }
};

class EditPeer final : public Peer<backend::IEditPeer> {
 public:
  EditPeer(backend::IFormPeer& parent, backend::IPeerEvents& events) : Peer(events, Kind::Edit) {
    Adopt(CreateChild(ParentHandle(parent), L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE));
    SetMaxLength(0);
  }
  void SetMaxLength(int maxLength) override {
    // 0 lifts the control's own limit to the largest the system allows.
    SendMessageW(hwnd_, EM_SETLIMITTEXT, static_cast<WPARAM>(std::max(0, maxLength)), 0);
  }
  void SetReadOnly(bool readOnly) override { SendMessageW(hwnd_, EM_SETREADONLY, readOnly, 0); }
};

class ComboBoxPeer final : public Peer<backend::IComboBoxPeer> {
 public:
  ComboBoxPeer(backend::IFormPeer& parent, backend::IPeerEvents& events)
      : Peer(events, Kind::ComboBox), parent_(ParentHandle(parent)) {
    Adopt(Create());
  }

  void SetText(const String& text) override {
    if (style_ == csDropDown) SetWindowTextW(hwnd_, Wide(text).c_str());
  }
  void SetStyle(TComboBoxStyle style) override {
    if (style == style_) return;
    style_ = style;
    const int index = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
    Replace(Create());
    ApplyHeights();
    FillItems();
    SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  void SetFont(const TFont& font) override {
    Peer::SetFont(font);
    ApplyHeights();  // a new font brings heights of its own
  }
  void SetItems(const std::vector<String>& items) override {
    items_ = items;
    FillItems();
  }
  void SetItemHeight(int height) override {
    itemHeight_ = height;
    SetBounds(bounds_);
  }
  int GetItemIndex() const override {
    const int current = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
    if (style_ == csDropDownList) return current;
    // The edit part shows what counts: the item it names, if any (exactly,
    // case included, where the system's own search ignores case).
    const String text = GetText();
    if (current >= 0 && static_cast<std::size_t>(current) < items_.size() &&
        items_[static_cast<std::size_t>(current)] == text)
      return current;
    const auto found = std::find(items_.begin(), items_.end(), text);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
  }
  void SetItemIndex(int index) override { SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
  void SetBounds(const TRect& r) override {
    Peer::SetBounds(r);
    ApplyHeights();
  }

 protected:
  // The window of a drop-down combo box includes its list: room for eight items.
  int NativeHeight(int height) const override { return height + 8 * std::max(itemHeight_, 1) + 2; }

 private:
  HWND Create() {
    const DWORD kind = style_ == csDropDown ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST;
    // Drawn by the form (WM_DRAWITEM): the system sets the height of a list's
    // items only for lists drawn by their owner.
    return CreateChild(parent_, L"COMBOBOX", kind | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP, 0);
  }
  // The closed box is as high as designed: its selection field fills it
  // inside the three-pixel border, whatever the font's own height. The
  // list's items are ItemHeight high (0 or less: as high as when made).
  void ApplyHeights() {
    if (bounds_.Height > 0)
      SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), std::max(1, bounds_.Height - 6));
    if (itemHeight_ > 0) SendMessageW(hwnd_, CB_SETITEMHEIGHT, 0, itemHeight_);
  }
  void FillItems() {
    SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0);
    for (const String& item : items_)
      SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }

  HWND parent_;
  TComboBoxStyle style_ = csDropDown;
  std::vector<String> items_;
  int itemHeight_ = 13;
};

class MemoPeer final : public Peer<backend::IMemoPeer> {
 public:
  MemoPeer(backend::IFormPeer& parent, backend::IPeerEvents& events)
      : Peer(events, Kind::Memo), parent_(ParentHandle(parent)) {
    Adopt(Create());
  }

  void SetText(const String& text) override { SetWindowTextW(hwnd_, Wide(ToCrLf(text)).c_str()); }
  String GetText() const override { return FromCrLf(Peer::GetText()); }
  void SetScrollBars(TScrollStyle bars) override {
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
    const int end = GetWindowTextLengthW(hwnd_);
    SendMessageW(hwnd_, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(ToCrLf(text)).c_str()));
    // The caret follows, so the newest text is in view.
    SendMessageW(hwnd_, EM_SCROLLCARET, 0, 0);
  }

 private:
  HWND Create() {
    const bool horizontal = bars_ == ssHorizontal || bars_ == ssBoth;
    const bool vertical = bars_ == ssVertical || bars_ == ssBoth;
    // An edit made with WS_HSCROLL scrolls sideways instead of wrapping: a
    // wrapping memo gets its horizontal bar after it is made, shown and idle.
    DWORD style = ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_NOHIDESEL | WS_TABSTOP;
    if (vertical) style |= WS_VSCROLL;
    if (!wrap_) style |= ES_AUTOHSCROLL | (horizontal ? WS_HSCROLL : 0);
    HWND hwnd = CreateChild(parent_, L"EDIT", style, WS_EX_CLIENTEDGE);
    SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
    if (wrap_ && horizontal) {
      SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_HSCROLL);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      SCROLLINFO idle{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0};
      SetScrollInfo(hwnd, SB_HORZ, &idle, TRUE);
    }
    return hwnd;
  }

  HWND parent_;
  TScrollStyle bars_ = ssNone;
  bool wrap_ = true;
};

}  // namespace

std::unique_ptr<backend::IControlPeer> MakeLabelPeer(backend::IFormPeer& parent, backend::IPeerEvents& events) {
  return std::make_unique<LabelPeer>(parent, events);
}
std::unique_ptr<backend::IControlPeer> MakeButtonPeer(backend::IFormPeer& parent, backend::IPeerEvents& events) {
  return std::make_unique<ButtonPeer>(parent, events);
}
std::unique_ptr<backend::IEditPeer> MakeEditPeer(backend::IFormPeer& parent, backend::IPeerEvents& events) {
  return std::make_unique<EditPeer>(parent, events);
}
std::unique_ptr<backend::IComboBoxPeer> MakeComboBoxPeer(backend::IFormPeer& parent, backend::IPeerEvents& events) {
  return std::make_unique<ComboBoxPeer>(parent, events);
}
std::unique_ptr<backend::IMemoPeer> MakeMemoPeer(backend::IFormPeer& parent, backend::IPeerEvents& events) {
  return std::make_unique<MemoPeer>(parent, events);
}

}  // namespace vcl::win32
