// The seam between the window classes and a toolkit, for backends and tests.
//
// Everything a toolkit has to provide is declared here: a factory for native
// controls (IToolkit) and one peer interface per kind of control. The window
// classes keep every property themselves and push it into their peer; a peer
// reports what the user does through IPeerEvents. A backend is one library
// that implements these interfaces and registers itself (TBackend); the
// window classes and the form units never see a toolkit type, and form units
// never include this header: only backends and tests reach the peers.
//
// Coordinates are pixels. A control's bounds are relative to its parent's
// client area; a form's Left/Top is the outer frame's place on the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "vcl/dialogs.h"
#include "vcl/forms.h"
#include "vcl/graphics.h"
#include "vcl/stdctrls.h"
#include "vcl/sysutils.h"

namespace vcl::backend {

// What a native control reports back to its window class. Every call comes
// from the toolkit's event loop; the window class catches whatever its
// handlers raise, so a peer never sees an exception.
class IPeerEvents {
 public:
  virtual void PeerClicked() = 0;
  // The client area of a form now has this size.
  virtual void PeerResized(int clientWidth, int clientHeight) = 0;
  // The user asked to close a form; the window class decides and closes or
  // hides the peer itself, so the peer ignores the request.
  virtual void PeerCloseRequested() = 0;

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
  // Height in pixels of each item of the drop-down list; 0 or less: the
  // toolkit's own.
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

  // Runs the event loop until Quit() is called from within it (a Quit() that
  // came before is forgotten: the application checks Terminated itself).
  virtual void RunMessageLoop() = 0;
  virtual void Quit() = 0;
  // Handles the events that are waiting, then returns.
  virtual void ProcessMessages() = 0;

  // A modal message box; returns the modal result of the button pressed.
  virtual TModalResult ShowMessageBox(const TDialogue& dialogue) = 0;

  // Program identity: icon (PNG bytes, used by every window) and version.
  virtual void SetProgramIcon(std::span<const std::uint8_t> png) = 0;
  virtual void SetProgramVersion(const String& version) = 0;
};

// What a backend offers, toolkit or not. A backend registers it while the
// program starts (its object files are linked whole, e.g. vcl_qt);
// Application->Initialize creates the toolkit from it. Without a backend,
// Initialize raises Exception, yet everything that needs no window
// (conversions, form-unit helpers) works.
struct TBackend {
  std::unique_ptr<IToolkit> (*CreateToolkit)() = nullptr;
  // The executable's file name without directory or extension; nullptr: "".
  String (*ProgramName)() = nullptr;
  // Shows a dialogue while no toolkit runs (none started yet, or it failed
  // to start), in whatever the system offers without one; nullptr: the
  // dialogue goes to standard error.
  TModalResult (*ShowBareMessage)(const TDialogue& dialogue) = nullptr;
};

// Registers backend and returns the one registered before.
TBackend RegisterBackend(const TBackend& backend);
const TBackend& RegisteredBackend();

// Creates the toolkit of the registered backend unless one runs; raises
// Exception when no backend is registered, or what the toolkit raised.
void StartToolkit();
bool ToolkitStarted();
// The toolkit in use; raises Exception when Application->Initialize has not run.
IToolkit& Toolkit();
// Puts toolkit in place of the one in use (nullptr: none) and returns that
// one; tests use it to run the classes over a toolkit of their own.
std::unique_ptr<IToolkit> ExchangeToolkit(std::unique_ptr<IToolkit> toolkit);

String ProgramName();
// Shows dialogue through the backend's ShowBareMessage, or on standard error
// as "Title: Text" when there is none; an answer that nobody gives is the
// dialogue's OK, else its Cancel, else its No.
TModalResult ShowBareMessage(const TDialogue& dialogue);

// The native controls behind the window classes.
class PeerAccess {
 public:
  // nullptr while the control has no native control.
  static IControlPeer* Peer(const TControl& control) { return control.Peer(); }
  static IFormPeer& FormPeer(const TForm& form) { return form.FormPeer(); }
};

}  // namespace vcl::backend
