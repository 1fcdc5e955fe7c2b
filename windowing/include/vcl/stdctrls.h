// Standard controls: label, button, single-line edit, combo box, memo.
#pragma once

#include <memory>

#include "vcl/controls.h"

namespace vcl {

namespace backend {
class IEditPeer;
class IComboBoxPeer;
class IMemoPeer;
}  // namespace backend

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TComboBoxStyle { csDropDown, csDropDownList };

// Static text, drawn on its parent's background at the top left of its bounds.
class TLabel : public TControl {
 public:
  using TControl::TControl;
  const String& Caption() const { return caption_; }
  void SetCaption(const String& caption);

 protected:
  std::unique_ptr<backend::IControlPeer> CreatePeer(backend::IToolkit& toolkit, backend::IFormPeer& parent) override;
  void InitializePeer() override;

 private:
  String caption_;
};

class TButton : public TWinControl {
 public:
  using TWinControl::TWinControl;
  const String& Caption() const { return caption_; }
  void SetCaption(const String& caption);
  // Runs OnClick as a click by the user does.
  void Click();
  TNotifyEvent OnClick;

 protected:
  std::unique_ptr<backend::IControlPeer> CreatePeer(backend::IToolkit& toolkit, backend::IFormPeer& parent) override;
  void InitializePeer() override;
  void PeerClicked() override;

 private:
  String caption_;
};

class TEdit : public TWinControl {
 public:
  using TWinControl::TWinControl;
  String Text() const;
  void SetText(const String& text);
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int maxLength);  // 0: no limit
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);

 protected:
  std::unique_ptr<backend::IControlPeer> CreatePeer(backend::IToolkit& toolkit, backend::IFormPeer& parent) override;
  void InitializePeer() override;

 private:
  // The native control, typed as made; nullptr while there is none.
  backend::IEditPeer* EditPeer() const;
  backend::IEditPeer* editPeer_ = nullptr;
  String text_;
  int maxLength_ = 0;
  bool readOnly_ = false;
};

// A list of items with an edit part. ItemIndex is the selected item, -1 when
// none is; with csDropDown the user may also type into the edit part, and
// ItemIndex then names the item whose text is the typed text, or -1.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* Owner);
  ~TComboBox() override;

  TStrings* const Items;

  int ItemIndex() const;
  void SetItemIndex(int index);
  String Text() const;
  void SetText(const String& text);
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height);

 protected:
  std::unique_ptr<backend::IControlPeer> CreatePeer(backend::IToolkit& toolkit, backend::IFormPeer& parent) override;
  void InitializePeer() override;

 private:
  class ItemList;
  friend class ItemList;
  void ItemsChanged();
  TComboBox(TComponent* Owner, ItemList* items);
  backend::IComboBoxPeer* ComboPeer() const;
  ItemList* const itemList_;  // what Items points to
  backend::IComboBoxPeer* comboPeer_ = nullptr;

  int itemIndex_ = -1;
  String text_;
  TComboBoxStyle style_ = csDropDown;
  int itemHeight_ = 13;
};

// Multi-line text. Lines reads and changes the text the control shows,
// including what the user typed.
class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* Owner);
  ~TMemo() override;

  TStrings* const Lines;

  String Text() const;
  void SetText(const String& text);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle bars);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool wrap);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);

 protected:
  std::unique_ptr<backend::IControlPeer> CreatePeer(backend::IToolkit& toolkit, backend::IFormPeer& parent) override;
  void InitializePeer() override;

 private:
  class LineList;
  friend class LineList;
  void AppendText(const String& text);
  backend::IMemoPeer* MemoPeer() const;
  backend::IMemoPeer* memoPeer_ = nullptr;

  String text_;
  TScrollStyle scrollBars_ = ssNone;
  bool wordWrap_ = true;
  bool readOnly_ = false;
};

}  // namespace vcl
