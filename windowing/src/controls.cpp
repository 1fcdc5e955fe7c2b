/*
 * Holds the state of controls and mirrors it into native peers. Setters store a value first and
 * pass it on if a peer exists; SetParent creates the peer, and InitializePeer replays the stored
 * state into it. What the native control reports comes back through Events. TWinControl keeps its
 * children in one list and their tab order in another, and hands detachment, resizing and font
 * changes down to them.
 */
#include "vcl/controls.h"

#include <algorithm>

#include "messages.h"
#include "vcl/backend.h"
#include "vcl/forms.h"

namespace vcl {

// Passes what the native control reports on to the control's Peer...
// functions, which window code does not see as the seam's interface.
class TControl::Events final : public backend::IPeerEvents {
 public:
  explicit Events(TControl& control) : control_(control) {}
  void PeerClicked() override { control_.PeerClicked(); }
  void PeerResized(int clientWidth, int clientHeight) override { control_.PeerResized(clientWidth, clientHeight); }
  void PeerCloseRequested() override { control_.PeerCloseRequested(); }

 private:
  TControl& control_;
};

TControl::TControl(TComponent* Owner) : TComponent(Owner), events_(std::make_unique<Events>(*this)) {}

// Leaves the parent, so that its lists keep no pointer to a destroyed control.
TControl::~TControl() { SetParent(nullptr); }

backend::IPeerEvents& TControl::PeerEvents() const { return *events_; }

void TControl::SetParent(TWinControl* Parent) {
  if (Parent == parent_) return;
  backend::IFormPeer* container = Parent != nullptr ? Parent->ContainerPeer() : nullptr;
  // Thrown before anything changes, so a refused parent leaves the control where it was.
  if (Parent != nullptr && container == nullptr) throw Exception(messages::NoParentWindow(Name));
  if (parent_ != nullptr) {
    DetachPeer();
    parent_->RemoveControl(this);
  }
  parent_ = Parent;
  if (parent_ == nullptr) return;
  parent_->InsertControl(this);
  // Anchoring measures growth from the parent's client size at this moment. parent_ must be set by
  // now, both for this and for the inherited font that InitializePeer reads.
  RecordAnchorBase();
  AttachPeer(CreatePeer(backend::Toolkit(), *container));
}

void TControl::AttachPeer(std::unique_ptr<backend::IControlPeer> peer) {
  peer_ = std::move(peer);
  InitializePeer();
}

void TControl::DetachPeer() { peer_.reset(); }

void TControl::InitializePeer() {
  peer_->SetFont(Font());
  peer_->SetBounds(bounds_);
  peer_->SetEnabled(enabled_);
  peer_->SetVisible(visible_);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Negative sizes become 0. Bounds set here also become the new base for anchoring, whereas
  // ApplyBounds, used for a parent's resize, leaves the base alone.
  ApplyBounds({ALeft, ATop, std::max(0, AWidth), std::max(0, AHeight)});
  RecordAnchorBase();
}

void TControl::ApplyBounds(const TRect& r) {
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
  // For a parent grown by 40, both edges widen the control by 40, the far edge alone moves it by
  // 40, neither edge moves it by 20, and the near edge alone changes nothing.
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
  // Starts from the recorded base and not from the current bounds, so repeated resizes add up no
  // rounding. A control 100 wide in a parent 300 wide, anchored on both sides, shrinks to 0 when
  // the parent goes to 150 and is 100 again when it returns to 300.
  TRect r = anchorBase_;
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
  // Climbs until it meets a control with a font of its own or one without a parent.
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
}

void TControl::Dispatch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    // Must be called inside the catch block, because HandleException rethrows the exception in
    // flight. Handlers run on behalf of the toolkit, and this keeps their exceptions from passing
    // through its code.
    Application->HandleException(this);
  }
}

// ---- TWinControl --------------------------------------------------------------

TWinControl::~TWinControl() {
  while (!children_.empty()) children_.back()->SetParent(nullptr);
}

void TWinControl::InsertControl(TControl* control) {
  children_.push_back(control);
  control->AddedTo(*this);
}

void TWinControl::AddedTo(TWinControl& parent) {
  // Reached through InsertControl, this is how a windowed control gets its place at the end of the
  // parent's tab order.
  parent.tabList_.push_back(this);
  parent.TabOrderChanged();
}

// Also while the control is being destroyed, when it is a TControl only.
void TWinControl::RemoveControl(TControl* control) {
  std::erase(children_, control);
  if (std::erase(tabList_, control) > 0) TabOrderChanged();
}

void TWinControl::DetachPeer() {
  // The children go first: their native controls live inside this one.
  for (TControl* child : children_) child->DetachPeer();
  TControl::DetachPeer();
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
  // Clamped after the control has left the list: in a list of 4, order 9 becomes 3, the last
  // place.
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

void TWinControl::FontChanged() {
  TControl::FontChanged();
  // A child with its own font stops the change there, and its subtree keeps what it has.
  for (TControl* child : children_)
    if (child->ParentFont()) child->FontChanged();
}

}  // namespace vcl
