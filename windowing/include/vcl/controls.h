// Controls: bounds, anchors, fonts, windowed controls and tab order.
#pragma once

#include <memory>
#include <vector>

#include "vcl/classes.h"
#include "vcl/graphics.h"
#include "vcl/set.h"

namespace vcl {

// The native side, declared in vcl/backend.h: window code never needs it.
namespace backend {
class IControlPeer;
class IFormPeer;
class IPeerEvents;
class IToolkit;
class PeerAccess;
}  // namespace backend

enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = Set<TAnchorKind>;

class TWinControl;

// A control sits in its parent's client area. Its anchors say which of the
// parent's edges it keeps its distance to when the parent is resized: anchored
// to both opposite edges it stretches, to one it follows that edge, to none it
// keeps its centre in the same relative place.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* Owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  // Places the control into Parent (creating its native control).
  void SetParent(TWinControl* Parent);

  int Left() const { return bounds_.Left; }
  int Top() const { return bounds_.Top; }
  int Width() const { return bounds_.Width; }
  int Height() const { return bounds_.Height; }
  TRect BoundsRect() const { return bounds_; }
  // Places the control; its anchors measure from this place from now on.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  // The font the control draws with: its own, or its parent's while
  // ParentFont is true.
  const TFont& Font() const;
  void SetFont(const TFont& font);  // also sets ParentFont to false
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool parentFont);

 protected:
  // The native control; nullptr until the control has a parent.
  backend::IControlPeer* Peer() const { return peer_.get(); }
  // Where the native control reports what the user does: to the Peer...
  // functions below.
  backend::IPeerEvents& PeerEvents() const;
  // Creates this kind's native control inside parent.
  virtual std::unique_ptr<backend::IControlPeer> CreatePeer(backend::IToolkit& toolkit, backend::IFormPeer& parent) = 0;
  // Pushes every stored property into a newly made native control.
  virtual void InitializePeer();
  void AttachPeer(std::unique_ptr<backend::IControlPeer> peer);
  // Destroys the native control (and those of the children first).
  virtual void DetachPeer();

  // What the user did to the native control.
  virtual void PeerClicked() {}
  virtual void PeerResized(int /*clientWidth*/, int /*clientHeight*/) {}
  virtual void PeerCloseRequested() {}

  // The control has just become one of parent's children.
  virtual void AddedTo(TWinControl& /*parent*/) {}
  // Follows the parent's new client size as the anchors say.
  void ParentResized(int clientWidth, int clientHeight);
  // The font it draws with has changed (its own or its parent's).
  virtual void FontChanged();

  // Runs an event handler; an exception it raises goes to the application.
  void Dispatch(const std::function<void()>& handler);

 private:
  friend class TWinControl;
  friend class backend::PeerAccess;
  class Events;
  void RecordAnchorBase();
  void ApplyBounds(const TRect& r);

  TWinControl* parent_ = nullptr;
  std::unique_ptr<Events> events_;
  std::unique_ptr<backend::IControlPeer> peer_;
  TRect bounds_{};
  TAnchors anchors_{akLeft, akTop};
  TRect anchorBase_{};  // bounds when last placed
  int anchorParentWidth_ = 0;    // parent's client size then
  int anchorParentHeight_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  TFont font_{};
  bool parentFont_ = true;
};

// A control that takes keyboard focus and can hold child controls.
class TWinControl : public TControl {
 public:
  using TControl::TControl;
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(children_.size()); }
  TControl* Controls(int index) const { return children_.at(static_cast<std::size_t>(index)); }

  // Place in the parent's tab order, from 0. Setting it moves the control to
  // that place and shifts the others.
  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool tabStop);

  void SetFocus();
  bool Focused() const;

  int ClientWidth() const { return ClientSize().Width; }
  int ClientHeight() const { return ClientSize().Height; }

 protected:
  virtual TRect ClientSize() const { return {0, 0, Width(), Height()}; }
  // The native window that the native controls of the children go into;
  // nullptr: this control cannot hold children.
  virtual backend::IFormPeer* ContainerPeer() const { return nullptr; }
  // The windowed children, in tab order.
  const std::vector<TWinControl*>& TabList() const { return tabList_; }
  virtual void TabOrderChanged() {}
  // Lays the children out again for a client area of this size.
  void AlignControls(int clientWidth, int clientHeight);
  void DetachPeer() override;
  void AddedTo(TWinControl& parent) override;
  void FontChanged() override;

 private:
  friend class TControl;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  std::vector<TControl*> children_;
  std::vector<TWinControl*> tabList_;
  bool tabStop_ = true;
};

}  // namespace vcl
