// Forms, the application object and the stored form descriptions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "vcl/controls.h"
#include "vcl/dialogs.h"
#include "vcl/stdctrls.h"

namespace vcl {

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TForm;

// ---- Stored form descriptions ---------------------------------------------
// A form unit states its window as data, the way a form designer stores it:
// one TFormData with one TControlData per control, in creation order. Fields
// and handlers of the form class are bound by member pointer:
//   .Field = FieldOf<&TForm1::Button1>, .OnClick = HandlerOf<&TForm1::Button1Click>

enum class TControlClass { Label, Button, Edit, ComboBox, Memo };

template <class Control>
constexpr TControlClass ControlClassOf() {
  if constexpr (std::is_same_v<Control, TLabel>) return TControlClass::Label;
  else if constexpr (std::is_same_v<Control, TButton>) return TControlClass::Button;
  else if constexpr (std::is_same_v<Control, TEdit>) return TControlClass::Edit;
  else if constexpr (std::is_same_v<Control, TComboBox>) return TControlClass::ComboBox;
  else {
    static_assert(std::is_same_v<Control, TMemo>, "a control class the form loader knows");
    return TControlClass::Memo;
  }
}

// Which class to create and which field of the form receives it.
struct TFieldBinding {
  TControlClass Class{};
  void (*Store)(TForm& form, TControl* control) = nullptr;
};

// A handler of the form class, bound to a form object when it is loaded.
template <class Event>
struct TEventBinding {
  Event (*Bind)(TForm& form) = nullptr;
  explicit operator bool() const { return Bind != nullptr; }
};

namespace detail {
template <auto Member, class Form, class Control>
constexpr TFieldBinding MakeFieldBinding(Control* Form::*) {
  return {ControlClassOf<Control>(),
          [](TForm& form, TControl* control) { static_cast<Form&>(form).*Member = static_cast<Control*>(control); }};
}
template <auto Member, class Form, class... Args>
constexpr TEventBinding<std::function<void(Args...)>> MakeEventBinding(void (Form::*)(Args...)) {
  return {[](TForm& form) -> std::function<void(Args...)> {
    Form* self = &static_cast<Form&>(form);
    return [self](Args... args) { (self->*Member)(args...); };
  }};
}
}  // namespace detail

template <auto Member>
inline constexpr TFieldBinding FieldOf = detail::MakeFieldBinding<Member>(Member);
template <auto Member>
inline constexpr auto HandlerOf = detail::MakeEventBinding<Member>(Member);

struct TControlData {
  TFieldBinding Field{};
  String Name{};
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  TAnchors Anchors{akLeft, akTop};
  String Caption{};              // labels and buttons
  String Text{};                 // edits and combo boxes
  int TabOrder = -1;           // windowed controls; -1: after the others
  bool ParentFont = true;      // false: Font below applies
  TFont Font{};
  // Edits and memos.
  int MaxLength = 0;
  bool ReadOnly = false;
  // Combo boxes.
  TComboBoxStyle Style = csDropDown;
  std::vector<String> Items{};
  int ItemIndex = -1;
  int ItemHeight = 13;
  // Memos.
  std::vector<String> Lines{};
  TScrollStyle ScrollBars = ssNone;
  bool WordWrap = true;
  // Buttons.
  TEventBinding<TNotifyEvent> OnClick{};
};

struct TFormData {
  String Name{};
  int Left = 0;  // design position of the frame on the screen
  int Top = 0;
  int Width = 0;  // frame size, as designed (the client size decides)
  int Height = 0;
  int ClientWidth = 0;
  int ClientHeight = 0;
  String Caption{};
  TColor Color = clBtnFace;
  TFont Font{};
  TFormBorderStyle BorderStyle = bsSizeable;
  TPosition Position = poDesigned;
  int PixelsPerInch = 96;
  int TextHeight = 13;
  bool OldCreateOrder = false;
  TEventBinding<TNotifyEvent> OnCreate{};
  TEventBinding<TNotifyEvent> OnShow{};
  TEventBinding<TCloseEvent> OnClose{};
  std::vector<TControlData> Controls{};
};

// ---- Forms -----------------------------------------------------------------

class TForm : public TWinControl {
 public:
  // Data: the form's stored description, loaded when the application creates
  // the form (after the form class's own constructor has run).
  TForm(TComponent* Owner, const TFormData& Data);
  ~TForm() override;

  // Creates the controls of the stored description into their fields and
  // binds the handlers. Application->CreateForm calls it.
  void Load();

  const String& Caption() const { return caption_; }
  void SetCaption(const String& caption);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition position);
  void SetClientSize(int width, int height);
  // Frame place and size on the screen, as the toolkit has it now.
  TRect FrameRect() const;

  void Show();
  void Hide();
  // Asks OnClose; unless it answers caNone the form hides, and closing the
  // main form ends the application's message loop.
  void Close();

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TCloseEvent OnClose;

 protected:
  std::unique_ptr<backend::IControlPeer> CreatePeer(backend::IToolkit& toolkit, backend::IFormPeer& parent) override;
  void InitializePeer() override;
  TRect ClientSize() const override { return {0, 0, clientWidth_, clientHeight_}; }
  backend::IFormPeer* ContainerPeer() const override { return formPeer_; }
  void TabOrderChanged() override;
  void PeerResized(int clientWidth, int clientHeight) override;
  void PeerCloseRequested() override;

 private:
  friend class TApplication;
  friend class backend::PeerAccess;
  backend::IFormPeer& FormPeer() const { return *formPeer_; }
  std::unique_ptr<backend::IFormPeer> MakePeer(backend::IToolkit& toolkit);
  void DoCreate();
  void PlaceOnScreen();
  // Creates the control data describes; windowed is the same control when
  // it takes part in the tab order, else nullptr.
  TControl* CreateControl(const TControlData& data, TWinControl*& windowed);

  const TFormData* data_;
  backend::IFormPeer* formPeer_ = nullptr;  // the peer, which a form keeps as long as it lives
  String caption_;
  TColor color_ = clBtnFace;
  TFormBorderStyle borderStyle_ = bsSizeable;
  TPosition position_ = poDesigned;
  int designLeft_ = 0;
  int designTop_ = 0;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  bool shown_ = false;
};

// ---- Program identity --------------------------------------------------------

// What a program carries beside its code: its icon and its version block.
struct TProgramResources {
  std::span<const std::uint8_t> IconPng;
  String FileVersion;
  String ProductVersion;
  std::uint16_t Language = 0;  // e.g. 0x040C, French (France)
  std::uint16_t CodePage = 0;  // e.g. 1252
};

// Registers the program's resources; the generated resource source of a
// program calls it during static initialisation.
void RegisterProgramResources(const TProgramResources* resources);
const TProgramResources* ProgramResources();

// ---- The application object ----------------------------------------------------

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Starts the toolkit (once) and applies the program's resources; the
  // application is then not terminated. The title is the program's name
  // from here on, even when the toolkit fails to start (the exception
  // display shows it without the toolkit).
  void Initialize();
  bool Initialized() const;

  // Creates a form of class F owned by the application into Reference, loads
  // its stored description and runs its OnCreate. The first form created
  // becomes the main form.
  template <class F>
  void CreateForm(F*& Reference) {
    F* form = new F(this);
    Reference = form;
    Adopt(form);
  }

  // Shows the main form and runs the message loop until it closes.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  void ProcessMessages();

  TForm* MainForm() const { return mainForm_; }

  // The title of the exception display; the program's name by default.
  const String& Title() const { return title_; }
  void SetTitle(const String& title) { title_ = title; }

  // Shows the message of E with "." appended (unless it ends with one) in an
  // error box titled with Title, through the presenter; before a toolkit
  // runs, the default presenter shows it without one (vcl/backend.h). Never
  // raises, so a program's entry may call it from any handler.
  void ShowException(const Exception& E);
  // Called inside a catch block: shows the exception being handled; one that
  // is not an Exception is shown as an Exception with an empty message.
  void HandleException(TObject* Sender);

 private:
  friend class TForm;
  void Adopt(TForm* form);
  void FormDestroyed(TForm* form);

  TForm* mainForm_ = nullptr;
  String title_;
  bool terminated_ = false;
};

extern TApplication* Application;

}  // namespace vcl
