// The seam between the window classes and a toolkit.
//
// Everything a toolkit has to provide is declared here: a factory for native
// controls (IToolkit) and one peer interface per kind of control. The window
// classes keep every property themselves and push it into their peer; a peer
// reports what the user does through IPeerEvents. A backend is one library
// that implements these interfaces and registers its factory; the
// window classes and the form units never see a toolkit type.
//
// Coordinates are pixels. A control's bounds are relative to its parent's
// client area; a form's Left/Top is the outer frame's place on the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "vcl/dialogs.h"
#include "vcl/graphics.h"
#include "vcl/sysutils.h"

namespace vcl {
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TComboBoxStyle { csDropDown, csDropDownList };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
}  // namespace vcl

namespace vcl::backend {

struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TRect&) const = default;
};

// What a native control reports back to its window class. Every call comes
// from the toolkit's event loop; the window class catches whatever its
// handlers raise, so a peer never sees an exception.
class IPeerEvents {
 public:
  virtual void PeerClicked() {}
  // The client area of a form now has this size.
  virtual void PeerResized(int /*clientWidth*/, int /*clientHeight*/) {}
  // The user asked to close a form; the window class decides and closes or
  // hides the peer itself, so the peer ignores the request.
  virtual void PeerCloseRequested() {}

 protected:
  ~IPeerEvents() = default;
};

class IControlPeer {
 public:
  virtual ~IControlPeer() = default;
  virtual void SetBounds(const TRect& r) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetFont(const TFont& font) = 0;
  // Caption of labels, buttons and forms; text of edits, combo boxes, memos.
  virtual void SetText(const String& text) = 0;
  virtual String GetText() const = 0;
  virtual void SetFocus() = 0;
  virtual bool Focused() const = 0;
};

class IEditPeer : public IControlPeer {
 public:
  virtual void SetMaxLength(int maxLength) = 0;  // 0: no limit
  virtual void SetReadOnly(bool readOnly) = 0;
};

class IComboBoxPeer : public IControlPeer {
 public:
  virtual void SetStyle(TComboBoxStyle style) = 0;
  virtual void SetItems(const std::vector<String>& items) = 0;
  virtual void SetItemHeight(int height) = 0;
  // The selected item; -1 when none is (also when the typed text names no item).
  virtual int GetItemIndex() const = 0;
  virtual void SetItemIndex(int index) = 0;
};

class IMemoPeer : public IControlPeer {
 public:
  virtual void SetScrollBars(TScrollStyle bars) = 0;
  virtual void SetWordWrap(bool wrap) = 0;
  virtual void SetReadOnly(bool readOnly) = 0;
  // Adds text at the very end without disturbing the rest.
  virtual void AppendText(const String& text) = 0;
};

class IFormPeer : public IControlPeer {
 public:
  virtual void SetColor(TColor color) = 0;
  virtual void SetBorderStyle(TFormBorderStyle style) = 0;
  // Frame position on the screen and client-area size.
  virtual void SetPosition(int left, int top) = 0;
  virtual void SetClientSize(int width, int height) = 0;
  virtual TRect GetFrameRect() const = 0;
  virtual TRect GetClientRect() const = 0;  // Left/Top: client origin on the screen
  // The rectangle of the desktop's work area, for centring.
  virtual TRect GetDesktopRect() const = 0;
  // Windowed children in the order the Tab key visits them.
  virtual void SetTabChain(const std::vector<IControlPeer*>& chain) = 0;
};

// The parent a new peer goes into: a form's peer.
using IParentPeer = IFormPeer;

class IToolkit {
 public:
  virtual ~IToolkit() = default;

  virtual std::unique_ptr<IFormPeer> CreateForm(IPeerEvents& events) = 0;
  virtual std::unique_ptr<IControlPeer> CreateLabel(IParentPeer& parent, IPeerEvents& events) = 0;
  virtual std::unique_ptr<IControlPeer> CreateButton(IParentPeer& parent, IPeerEvents& events) = 0;
  virtual std::unique_ptr<IEditPeer> CreateEdit(IParentPeer& parent, IPeerEvents& events) = 0;
  virtual std::unique_ptr<IComboBoxPeer> CreateComboBox(IParentPeer& parent, IPeerEvents& events) = 0;
  virtual std::unique_ptr<IMemoPeer> CreateMemo(IParentPeer& parent, IPeerEvents& events) = 0;

  // Runs the event loop until Quit(); returns at once if Quit() came first.
  virtual void RunMessageLoop() = 0;
  virtual void Quit() = 0;
  // Handles the events that are waiting, then returns.
  virtual void ProcessMessages() = 0;

  // A modal message box; returns the modal result of the button pressed.
  virtual TModalResult ShowMessageBox(const TDialogue& dialogue) = 0;

  // The executable's file name without directory or extension.
  virtual String ProgramName() const = 0;
  // Program identity: icon (PNG bytes, used by every window) and version.
  virtual void SetProgramIcon(std::span<const std::uint8_t> png) = 0;
  virtual void SetProgramVersion(const String& version) = 0;
};

// A backend registers the factory of its toolkit while the program starts
// (its object files are linked whole, e.g. vcl_qt); Application->Initialize
// creates the toolkit from it. Without a backend, Initialize raises Exception,
// yet everything that needs no window (conversions, form-unit helpers) works.
using TToolkitFactory = std::unique_ptr<IToolkit> (*)();
void RegisterToolkitFactory(TToolkitFactory factory);

// Uses this toolkit instead of the default one; call before
// Application->Initialize (tests use it to run the classes without a toolkit).
void InstallToolkit(std::unique_ptr<IToolkit> toolkit);

// The toolkit in use; raises Exception when Application->Initialize has not run.
IToolkit& Toolkit();

}  // namespace vcl::backend
