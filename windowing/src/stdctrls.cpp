/*
 * Supplies the label, button, edit, combo box and memo. Their setters store a value and pass it on
 * when a native peer is attached; InitializePeer sends the stored values once a peer has been
 * created. Text the user can edit is read back from the peer while there is one. The combo box and
 * the memo also offer their lines as string lists: the combo's list holds the items itself, while
 * the memo's is a view worked out from its text.
 */
#include "vcl/stdctrls.h"

#include <algorithm>

#include "vcl/backend.h"

namespace vcl {

// ---- TLabel ------------------------------------------------------------------

std::unique_ptr<backend::IControlPeer> TLabel::CreatePeer(backend::IToolkit& toolkit, backend::IFormPeer& parent) {
  return toolkit.CreateLabel(parent, PeerEvents());
}

void TLabel::InitializePeer() {
  TControl::InitializePeer();
  Peer()->SetText(caption_);
}

void TLabel::SetCaption(const String& caption) {
  caption_ = caption;
  if (Peer() != nullptr) Peer()->SetText(caption);
}

// ---- TButton -----------------------------------------------------------------

std::unique_ptr<backend::IControlPeer> TButton::CreatePeer(backend::IToolkit& toolkit, backend::IFormPeer& parent) {
  return toolkit.CreateButton(parent, PeerEvents());
}

void TButton::InitializePeer() {
  // The base sends font, bounds and the enabled and visible states; each override adds what its
  // own kind of control needs.
  TWinControl::InitializePeer();
  Peer()->SetText(caption_);
}

void TButton::SetCaption(const String& caption) {
  caption_ = caption;
  if (Peer() != nullptr) Peer()->SetText(caption);
}

// Called directly, it lets a handler's exception reach the caller; a native click comes through
// PeerClicked, where Dispatch catches it.
void TButton::Click() {
  if (OnClick) OnClick(this);
}

void TButton::PeerClicked() {
  Dispatch([this] { Click(); });
}

// ---- TEdit -------------------------------------------------------------------

std::unique_ptr<backend::IControlPeer> TEdit::CreatePeer(backend::IToolkit& toolkit, backend::IFormPeer& parent) {
  auto peer = toolkit.CreateEdit(parent, PeerEvents());
  // Keeps the edit-specific interface at hand, while ownership goes to the base class with the
  // returned pointer.
  editPeer_ = peer.get();
  return peer;
}

// Tests Peer() because editPeer_ is not cleared when the peer is destroyed and would then dangle.
backend::IEditPeer* TEdit::EditPeer() const { return Peer() != nullptr ? editPeer_ : nullptr; }

void TEdit::InitializePeer() {
  TWinControl::InitializePeer();
  EditPeer()->SetMaxLength(maxLength_);
  EditPeer()->SetReadOnly(readOnly_);
  EditPeer()->SetText(text_);
}

// The user may have typed since text_ was last set, so an attached peer has the current text.
String TEdit::Text() const { return Peer() != nullptr ? Peer()->GetText() : text_; }

void TEdit::SetText(const String& text) {
  text_ = text;
  if (Peer() != nullptr) Peer()->SetText(text);
}

void TEdit::SetMaxLength(int maxLength) {
  maxLength_ = std::max(0, maxLength);
  if (Peer() != nullptr) EditPeer()->SetMaxLength(maxLength_);
}

void TEdit::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  if (Peer() != nullptr) EditPeer()->SetReadOnly(readOnly);
}

// ---- TComboBox ---------------------------------------------------------------

// The items, kept here and mirrored into the native control on every change.
class TComboBox::ItemList : public TStringList {
 public:
  explicit ItemList(TComboBox& owner) : owner_(owner) {}
  void Insert(int index, const String& s) override {
    // Checks the index and throws first, so the owner hears of a change once it has taken place.
    TStringList::Insert(index, s);
    owner_.ItemsChanged();
  }
  void Delete(int index) override {
    TStringList::Delete(index);
    owner_.ItemsChanged();
  }
  void Clear() override {
    TStringList::Clear();
    // Assigning 3 items thus notifies the owner 4 times: once for this Clear and once for each
    // Add.
    owner_.ItemsChanged();
  }

 private:
  TComboBox& owner_;
};

TComboBox::TComboBox(TComponent* Owner) : TComboBox(Owner, new ItemList(*this)) {}

// Both members point to the one list: Items for users of the control, itemList_ for its Lines().
TComboBox::TComboBox(TComponent* Owner, ItemList* items) : TWinControl(Owner), Items(items), itemList_(items) {}

TComboBox::~TComboBox() {
  // Releases the native control before the list it mirrors is deleted.
  SetParent(nullptr);
  delete Items;
}

std::unique_ptr<backend::IControlPeer> TComboBox::CreatePeer(backend::IToolkit& toolkit,
                                                             backend::IFormPeer& parent) {
  auto peer = toolkit.CreateComboBox(parent, PeerEvents());
  comboPeer_ = peer.get();
  return peer;
}

backend::IComboBoxPeer* TComboBox::ComboPeer() const { return Peer() != nullptr ? comboPeer_ : nullptr; }

void TComboBox::InitializePeer() {
  TWinControl::InitializePeer();
  ComboPeer()->SetStyle(style_);
  ComboPeer()->SetItemHeight(itemHeight_);
  ComboPeer()->SetItems(itemList_->Lines());
  // The items must be in the peer before an index can select one. Without a selection the index is
  // cleared first and the text set after it, so that text matching no item is still shown.
  if (itemIndex_ >= 0) {
    ComboPeer()->SetItemIndex(itemIndex_);
  } else {
    ComboPeer()->SetItemIndex(-1);
    ComboPeer()->SetText(text_);
  }
}

void TComboBox::ItemsChanged() {
  // An index into the old items may now mean another line, so the stored selection is dropped.
  itemIndex_ = -1;
  if (Peer() != nullptr) ComboPeer()->SetItems(itemList_->Lines());
}

int TComboBox::ItemIndex() const { return Peer() != nullptr ? ComboPeer()->GetItemIndex() : itemIndex_; }

void TComboBox::SetItemIndex(int index) {
  // With 3 items, index 3 or -2 becomes -1, which clears the selection and the stored text.
  if (index < -1 || index >= Items->Count()) index = -1;
  itemIndex_ = index;
  text_ = index >= 0 ? Items->Get(index) : String();
  if (Peer() != nullptr) ComboPeer()->SetItemIndex(index);
}

String TComboBox::Text() const { return Peer() != nullptr ? Peer()->GetText() : text_; }

void TComboBox::SetText(const String& text) {
  text_ = text;
  // Takes the first item equal to the text, or -1 if there is none, so a peer created later
  // selects the matching item.
  itemIndex_ = Items->IndexOf(text);
  if (Peer() != nullptr) Peer()->SetText(text);
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  style_ = style;
  if (Peer() != nullptr) ComboPeer()->SetStyle(style);
}

void TComboBox::SetItemHeight(int height) {
  itemHeight_ = height;
  if (Peer() != nullptr) ComboPeer()->SetItemHeight(height);
}

// ---- TMemo -------------------------------------------------------------------

// The lines of the text the memo shows now. Adding at the end appends to the
// native control, so the user's view and edits stay as they are.
class TMemo::LineList : public TStrings {
 public:
  explicit LineList(TMemo& owner) : owner_(owner) {}
  // Nothing is cached: each call splits the whole current text again, so a loop over Count and Get
  // over a long memo costs a split per line.
  int Count() const override { return static_cast<int>(SplitLines(owner_.Text()).size()); }
  String Get(int index) const override {
    const auto lines = SplitLines(owner_.Text());
    CheckIndex(index, static_cast<int>(lines.size()));
    return lines[static_cast<std::size_t>(index)];
  }
  void Insert(int index, const String& s) override {
    const String text = owner_.Text();
    auto lines = SplitLines(text);
    // Accepts the index just past the last line, which is the appending case below.
    CheckIndex(index, static_cast<int>(lines.size()) + 1);
    if (index == static_cast<int>(lines.size())) {
      // A break goes in front unless the text is empty or already ends with one: adding "c" to
      // "a\nb" appends "\nc", and adding "b" to "a\n" appends "b".
      owner_.AppendText(text.empty() || text.back() == '\n' ? s : "\n" + s);
      return;
    }
    lines.insert(lines.begin() + index, s);
    // Inserting before the end replaces the whole text, unlike appending.
    owner_.SetText(Join(lines));
  }
  void Delete(int index) override {
    auto lines = SplitLines(owner_.Text());
    CheckIndex(index, static_cast<int>(lines.size()));
    lines.erase(lines.begin() + index);
    owner_.SetText(Join(lines));
  }
  void Clear() override { owner_.SetText(String()); }

 private:
  // Puts breaks between lines and none after the last, unlike TStrings::Text. A final break is
  // lost on the way through SplitLines: "a\nb\n" comes back as "a\nb".
  static String Join(const std::vector<String>& lines) {
    String text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
    return text;
  }
  TMemo& owner_;
};

TMemo::TMemo(TComponent* Owner) : TWinControl(Owner), Lines(new LineList(*this)) {}

TMemo::~TMemo() {
  // The native control goes first, as in the combo box, and the line view is deleted after it.
  SetParent(nullptr);
  delete Lines;
}

std::unique_ptr<backend::IControlPeer> TMemo::CreatePeer(backend::IToolkit& toolkit, backend::IFormPeer& parent) {
  auto peer = toolkit.CreateMemo(parent, PeerEvents());
  memoPeer_ = peer.get();
  return peer;
}

// memoPeer_ is valid just as long as the peer is attached, hence the test.
backend::IMemoPeer* TMemo::MemoPeer() const { return Peer() != nullptr ? memoPeer_ : nullptr; }

void TMemo::InitializePeer() {
  TWinControl::InitializePeer();
  MemoPeer()->SetScrollBars(scrollBars_);
  MemoPeer()->SetWordWrap(wordWrap_);
  MemoPeer()->SetReadOnly(readOnly_);
  MemoPeer()->SetText(text_);
}

String TMemo::Text() const { return Peer() != nullptr ? Peer()->GetText() : text_; }

void TMemo::SetText(const String& text) {
  text_ = text;
  if (Peer() != nullptr) Peer()->SetText(text);
}

void TMemo::AppendText(const String& text) {
  if (Peer() != nullptr) {
    // text_ is not updated here; Text() reads from the peer while one is attached.
    MemoPeer()->AppendText(text);
    return;
  }
  text_ += text;
}

void TMemo::SetScrollBars(TScrollStyle bars) {
  scrollBars_ = bars;
  if (Peer() != nullptr) MemoPeer()->SetScrollBars(bars);
}

void TMemo::SetWordWrap(bool wrap) {
  wordWrap_ = wrap;
  if (Peer() != nullptr) MemoPeer()->SetWordWrap(wrap);
}

void TMemo::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  if (Peer() != nullptr) MemoPeer()->SetReadOnly(readOnly);
}

}  // namespace vcl
