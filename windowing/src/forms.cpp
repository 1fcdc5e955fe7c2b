/*
 * Builds forms from their stored data and runs the application around them. Initialize starts the
 * toolkit and comes before the first form, because a form's constructor already creates its native
 * window. Adopt then loads the form, makes the first one the main form and raises OnCreate. Run
 * shows the main form and enters the message loop; closing that form calls Terminate, which asks
 * the toolkit to quit.
 */
#include "vcl/forms.h"

#include <algorithm>

#include "vcl/backend.h"

namespace vcl {

// ---- TForm -------------------------------------------------------------------

TForm::TForm(TComponent* Owner, const TFormData& Data) : TWinControl(Owner), data_(&Data) {
  SetVisible(false);  // a form shows when asked to
  // InitializePeer runs from here as TForm's own version even for a derived form, since the
  // derived part is not built yet.
  AttachPeer(MakePeer(backend::Toolkit()));
}

void TForm::InitializePeer() {
  // A form's place and size are its own (SetClientSize, PlaceOnScreen).
  Peer()->SetFont(Font());
  Peer()->SetVisible(false);
}

TForm::~TForm() {
  // Left to the base destructor, this would run after the form's own peer had been released.
  DestroyComponents();  // the controls' native windows go before the form's
  if (Application != nullptr) Application->FormDestroyed(this);
}

// A form's window is a top-level one: it goes into no parent.
std::unique_ptr<backend::IControlPeer> TForm::CreatePeer(backend::IToolkit& toolkit, backend::IFormPeer&) {
  return MakePeer(toolkit);
}

std::unique_ptr<backend::IFormPeer> TForm::MakePeer(backend::IToolkit& toolkit) {
  auto peer = toolkit.CreateForm(PeerEvents());
  // A typed view of the peer; ownership passes to the control through AttachPeer.
  formPeer_ = peer.get();
  return peer;
}

void TForm::Load() {
  const TFormData& d = *data_;
  Name = d.Name;
  SetFont(d.Font);
  SetColor(d.Color);
  SetBorderStyle(d.BorderStyle);
  SetCaption(d.Caption);
  designLeft_ = d.Left;
  designTop_ = d.Top;
  position_ = d.Position;
  // The client size must be set before the controls are created, as each records it as the base
  // for its anchors on entering the form.
  SetClientSize(d.ClientWidth, d.ClientHeight);

  // Tab order last: each stored place refers to the complete list.
  std::vector<std::pair<int, TWinControl*>> ordered;
  for (const TControlData& c : d.Controls) {
    TWinControl* windowed = nullptr;
    TControl* control = CreateControl(c, windowed);
    if (c.Field.Store != nullptr) c.Field.Store(*this, control);
    // A label leaves windowed null and takes no part in the tab order. A negative order leaves the
    // control out of the sorting.
    if (windowed != nullptr && c.TabOrder >= 0) ordered.emplace_back(c.TabOrder, windowed);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Going in ascending order lets each control land in its final place. With A, B and C stored as
  // 2, 0 and 1, the list goes from A B C to B A C, then B C A, and the last step leaves it so.
  for (const auto& [order, win] : ordered) win->SetTabOrder(order);

  if (d.OnCreate) OnCreate = d.OnCreate.Bind(*this);
  if (d.OnShow) OnShow = d.OnShow.Bind(*this);
  if (d.OnClose) OnClose = d.OnClose.Bind(*this);
  PlaceOnScreen();
}

// Sets a control up completely before SetParent, so its native control is created once and
// receives the finished state. The form owns the result and is its parent too.
TControl* TForm::CreateControl(const TControlData& c, TWinControl*& windowed) {
  TControl* control = nullptr;
  switch (c.Field.Class) {
    case TControlClass::Label: {
      auto* label = new TLabel(this);
      label->SetCaption(c.Caption);
      control = label;
      break;
    }
    case TControlClass::Button: {
      auto* button = new TButton(this);
      button->SetCaption(c.Caption);
      if (c.OnClick) button->OnClick = c.OnClick.Bind(*this);
      control = windowed = button;
      break;
    }
    case TControlClass::Edit: {
      auto* edit = new TEdit(this);
      edit->SetMaxLength(c.MaxLength);
      edit->SetReadOnly(c.ReadOnly);
      edit->SetText(c.Text);
      control = windowed = edit;
      break;
    }
    case TControlClass::ComboBox: {
      auto* combo = new TComboBox(this);
      combo->SetStyle(c.Style);
      combo->SetItemHeight(c.ItemHeight);
      // Items come before text and index, because each change to the items resets the index to -1.
      // SetText looks the text up among them, and a stored index of 0 or more then overrides both
      // text and index.
      combo->Items->Assign(c.Items);
      combo->SetText(c.Text);
      if (c.ItemIndex >= 0) combo->SetItemIndex(c.ItemIndex);
      control = windowed = combo;
      break;
    }
    case TControlClass::Memo: {
      auto* memo = new TMemo(this);
      memo->SetScrollBars(c.ScrollBars);
      memo->SetWordWrap(c.WordWrap);
      memo->SetReadOnly(c.ReadOnly);
      memo->Lines->Assign(c.Lines);
      control = windowed = memo;
      break;
    }
  }
  control->Name = c.Name;
  control->SetBounds(c.Left, c.Top, c.Width, c.Height);
  control->SetAnchors(c.Anchors);
  // Skipped for an inherited font, since SetFont would turn the inheritance off.
  if (!c.ParentFont) control->SetFont(c.Font);
  control->SetParent(this);
  return control;
}

void TForm::SetCaption(const String& caption) {
  caption_ = caption;
  // The constructor attaches the form's peer, so there is no test for one here, unlike in the
  // setters of the other controls.
  Peer()->SetText(caption);
}

void TForm::SetColor(TColor color) {
  color_ = color;
  FormPeer().SetColor(color);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  borderStyle_ = style;
  FormPeer().SetBorderStyle(style);
}

void TForm::SetPosition(TPosition position) {
  position_ = position;
  PlaceOnScreen();
}

void TForm::PlaceOnScreen() {
  int left = designLeft_;
  int top = designTop_;
  // The three centring positions are treated alike and centre the whole frame, borders included,
  // on the desktop area: a frame 800 wide on a desktop 1920 wide from 0 gets a left of 560. The
  // other positions use the stored place.
  if (position_ == poDesktopCenter || position_ == poScreenCenter || position_ == poMainFormCenter) {
    const TRect desk = FormPeer().GetDesktopRect();
    const TRect frame = FormPeer().GetFrameRect();
    left = desk.Left + (desk.Width - frame.Width) / 2;
    top = desk.Top + (desk.Height - frame.Height) / 2;
  }
  FormPeer().SetPosition(left, top);
}

void TForm::SetClientSize(int width, int height) {
  // Stored before the peer is told, so that a report of the same size coming back ends at the
  // first line of PeerResized and the controls are aligned just once.
  clientWidth_ = std::max(0, width);
  clientHeight_ = std::max(0, height);
  FormPeer().SetClientSize(clientWidth_, clientHeight_);
  AlignControls(clientWidth_, clientHeight_);
}

TRect TForm::FrameRect() const { return FormPeer().GetFrameRect(); }

void TForm::PeerResized(int clientWidth, int clientHeight) {
  if (clientWidth == clientWidth_ && clientHeight == clientHeight_) return;
  clientWidth_ = clientWidth;
  clientHeight_ = clientHeight;
  AlignControls(clientWidth, clientHeight);
}

void TForm::TabOrderChanged() {
  std::vector<backend::IControlPeer*> chain;
  // The chain is rebuilt whole on each change, from the children that are tab stops and have a
  // peer, in tab order.
  for (TWinControl* c : TabList())
    if (backend::IControlPeer* peer = backend::PeerAccess::Peer(*c); c->TabStop() && peer != nullptr)
      chain.push_back(peer);
  FormPeer().SetTabChain(chain);
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TForm::Show() {
  if (shown_ && Visible()) return;
  shown_ = true;
  // Runs before the window becomes visible, so what the handler changes is in place when the form
  // appears. A form hidden and shown again raises it again.
  if (OnShow) OnShow(this);
  SetVisible(true);
  if (position_ != poDesigned) PlaceOnScreen();  // the frame's size is known now
}

void TForm::Hide() { SetVisible(false); }

void TForm::Close() {
  TCloseAction action = caHide;
  // The handler may change action: caNone keeps the form open, and every other value hides it.
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  Hide();
  shown_ = false;
  if (Application->MainForm() == this) Application->Terminate();
}

void TForm::PeerCloseRequested() {
  Dispatch([this] { Close(); });
}

// ---- Program resources ---------------------------------------------------------

namespace {
// A function-local static is ready whenever it is asked for, even by a registration made during
// the static initialisation of another source file.
const TProgramResources*& RegisteredResources() {
  static const TProgramResources* resources = nullptr;
  return resources;
}
}  // namespace

void RegisterProgramResources(const TProgramResources* resources) { RegisteredResources() = resources; }
const TProgramResources* ProgramResources() { return RegisteredResources(); }

// ---- TApplication ----------------------------------------------------------------

namespace {
TApplication TheApplication;
}  // namespace

TApplication* Application = &TheApplication;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  // This runs after main has returned, when a toolkit can no longer be shut
  // down safely (Qt's own statics may be gone). The forms, like the toolkit,
  // are left to the operating system, which reclaims them with the process;
  // they stay reachable, so leak checkers do not report them.
  AbandonComponents();
}

void TApplication::Initialize() {
  if (title_.empty()) title_ = backend::ProgramName();
  backend::StartToolkit();
  terminated_ = false;
  if (const TProgramResources* r = ProgramResources()) {
    if (!r->IconPng.empty()) backend::Toolkit().SetProgramIcon(r->IconPng);
    if (!r->FileVersion.empty()) backend::Toolkit().SetProgramVersion(r->FileVersion);
  }
}

bool TApplication::Initialized() const { return backend::ToolkitStarted(); }

void TApplication::Adopt(TForm* form) {
  form->Load();
  // Set after loading, so a form that fails to load does not become the main one, and before
  // OnCreate, so the handler already finds it.
  if (mainForm_ == nullptr) mainForm_ = form;
  form->DoCreate();
}

void TApplication::FormDestroyed(TForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::Run() {
  if (mainForm_ == nullptr) return;
  terminated_ = false;
  mainForm_->Show();
  // An OnShow handler may have called Terminate already, for instance by closing the form; the
  // loop is then not entered.
  if (!terminated_) backend::Toolkit().RunMessageLoop();
}

void TApplication::Terminate() {
  terminated_ = true;
  if (backend::ToolkitStarted()) backend::Toolkit().Quit();
}

void TApplication::ProcessMessages() { backend::Toolkit().ProcessMessages(); }

void TApplication::ShowException(const Exception& E) {
  String text = E.Message();
  // Ends the message with a full stop unless it has one; an empty message becomes a lone full
  // stop.
  if (text.empty() || text.back() != '.') text += '.';
  const TDialogue dialogue{mtError, title_, text, TMsgDlgButtons{mbOK}, 0};
  try {
    Presenter().Present(dialogue);
  } catch (...) {
    backend::ShowBareMessage(dialogue);  // the presenter failed: shown all the same
  }
}

void TApplication::HandleException(TObject* /*Sender*/) {
  try {
    // Rethrows the exception being handled in order to sort it by type. Called outside a catch
    // block, this would end the program.
    throw;
  } catch (const Exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(Exception(String()));
  }
}

}  // namespace vcl
