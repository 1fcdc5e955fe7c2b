#include "vcl/controls.h"

#include <algorithm>

#include "vcl/forms.h"

namespace vcl {

TControl::TControl(TComponent* Owner) : TComponent(Owner) {}

TControl::~TControl() { SetParent(nullptr); }

void TControl::SetParent(TWinControl* Parent) {
  if (Parent == parent_) return;
  if (parent_ != nullptr) {
    DetachPeer();
    parent_->RemoveControl(this);
  }
  parent_ = Parent;
  if (parent_ == nullptr) return;
  parent_->InsertControl(this);
  RecordAnchorBase();
  auto* form = dynamic_cast<TForm*>(parent_);
  if (form == nullptr) throw Exception("Le contrôle '" + Name + "' n'a pas de fenêtre parente");
  AttachPeer(CreatePeer(backend::Toolkit(), form->FormPeer()));
}

void TControl::AttachPeer(std::unique_ptr<backend::IControlPeer> peer) {
  peer_ = std::move(peer);
  InitializePeer();
}

void TControl::DetachPeer() {
  // Windowed children go first: their native controls live inside this one.
  if (auto* self = dynamic_cast<TWinControl*>(this))
    for (TControl* child : self->children_) child->DetachPeer();
  peer_.reset();
}

void TControl::InitializePeer() {
  peer_->SetFont(Font());
  peer_->SetBounds(bounds_);
  peer_->SetEnabled(enabled_);
  peer_->SetVisible(visible_);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  ApplyBounds({ALeft, ATop, std::max(0, AWidth), std::max(0, AHeight)});
  RecordAnchorBase();
}

void TControl::ApplyBounds(const backend::TRect& r) {
  bounds_ = r;
  if (peer_) peer_->SetBounds(bounds_);
}

void TControl::RecordAnchorBase() {
  anchorBase_ = bounds_;
  if (parent_ != nullptr) {
    anchorParentWidth_ = parent_->ClientWidth();
    anchorParentHeight_ = parent_->ClientHeight();
  }
}

void TControl::SetAnchors(TAnchors anchors) {
  anchors_ = anchors;
  RecordAnchorBase();
}

namespace {

// One axis of anchoring: position and extent for a parent grown by delta.
void Follow(bool nearEdge, bool farEdge, int delta, int& position, int& extent) {
  if (nearEdge && farEdge) {
    extent = std::max(0, extent + delta);
  } else if (farEdge) {
    position += delta;
  } else if (!nearEdge) {
    position += delta / 2;  // keeps the centre in the middle of the growth
  }
}

}  // namespace

void TControl::ParentResized(int clientWidth, int clientHeight) {
  backend::TRect r = anchorBase_;
  Follow(anchors_.Contains(akLeft), anchors_.Contains(akRight), clientWidth - anchorParentWidth_, r.Left, r.Width);
  Follow(anchors_.Contains(akTop), anchors_.Contains(akBottom), clientHeight - anchorParentHeight_, r.Top, r.Height);
  ApplyBounds(r);
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  if (peer_) peer_->SetVisible(visible);
}

void TControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (peer_) peer_->SetEnabled(enabled);
}

const TFont& TControl::Font() const {
  if (parentFont_ && parent_ != nullptr) return parent_->Font();
  return font_;
}

void TControl::SetFont(const TFont& font) {
  font_ = font;
  parentFont_ = false;
  FontChanged();
}

void TControl::SetParentFont(bool parentFont) {
  if (!parentFont && parentFont_) font_ = Font();  // keeps what it showed
  parentFont_ = parentFont;
  FontChanged();
}

void TControl::FontChanged() {
  if (peer_) peer_->SetFont(Font());
  if (auto* self = dynamic_cast<TWinControl*>(this)) self->PropagateFont();
}

void TControl::Dispatch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    Application->HandleException(this);
  }
}

// ---- TWinControl --------------------------------------------------------------

TWinControl::~TWinControl() {
  while (!children_.empty()) children_.back()->SetParent(nullptr);
}

void TWinControl::InsertControl(TControl* control) {
  children_.push_back(control);
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    tabList_.push_back(win);
    TabOrderChanged();
  }
}

void TWinControl::RemoveControl(TControl* control) {
  std::erase(children_, control);
  if (std::erase(tabList_, control) > 0) TabOrderChanged();
}

int TWinControl::TabOrder() const {
  if (Parent() == nullptr) return -1;
  const auto& list = Parent()->tabList_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (Parent() == nullptr) return;
  auto& list = Parent()->tabList_;
  std::erase(list, this);
  const auto place = static_cast<std::size_t>(std::clamp(order, 0, static_cast<int>(list.size())));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), this);
  Parent()->TabOrderChanged();
}

void TWinControl::SetTabStop(bool tabStop) {
  tabStop_ = tabStop;
  if (Parent() != nullptr) Parent()->TabOrderChanged();
}

void TWinControl::SetFocus() {
  if (Peer() != nullptr) Peer()->SetFocus();
}

bool TWinControl::Focused() const { return Peer() != nullptr && Peer()->Focused(); }

void TWinControl::AlignControls(int clientWidth, int clientHeight) {
  for (TControl* child : children_) child->ParentResized(clientWidth, clientHeight);
}

void TWinControl::PropagateFont() {
  for (TControl* child : children_)
    if (child->ParentFont()) child->FontChanged();
}

}  // namespace vcl
