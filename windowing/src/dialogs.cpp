#include "vcl/dialogs.h"

#include "vcl/backend.h"
#include "vcl/forms.h"

namespace vcl {
namespace {

// Opens the toolkit's own modal message box.
class ToolkitPresenter final : public TPresenter {
 public:
  TModalResult Present(const TDialogue& dialogue) override { return backend::Toolkit().ShowMessageBox(dialogue); }
};

ToolkitPresenter DefaultPresenter;
TPresenter* Installed = nullptr;

}  // namespace

TPresenter* SetPresenter(TPresenter* presenter) {
  TPresenter* previous = Installed;
  Installed = presenter;
  return previous;
}

TPresenter& Presenter() { return Installed != nullptr ? *Installed : DefaultPresenter; }

String DialogueTitle(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return "Avertissement";
    case mtError:
      return "Erreur";
    case mtInformation:
      return "Information";
    case mtConfirmation:
      return "Confirmation";
    case mtCustom:
      break;
  }
  return Application->Title();
}

TModalResult MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
  return Presenter().Present({DlgType, DialogueTitle(DlgType), Msg, Buttons, HelpCtx});
}

}  // namespace vcl
