#include "vcl/dialogs.h"

#include "vcl/backend.h"
#include "vcl/forms.h"
#include "messages.h"

namespace vcl {
namespace {

// Opens the toolkit's own modal message box; before a toolkit runs (none is
// linked, or it failed to start), the backend's bare one or standard error.
class ToolkitPresenter final : public TPresenter {
 public:
  TModalResult Present(const TDialogue& dialogue) override {
    if (!backend::ToolkitStarted()) return backend::ShowBareMessage(dialogue);
    return backend::Toolkit().ShowMessageBox(dialogue);
  }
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
      return messages::kWarningTitle;
    case mtError:
      return messages::kErrorTitle;
    case mtInformation:
      return messages::kInformationTitle;
    case mtConfirmation:
      return messages::kConfirmationTitle;
    case mtCustom:
      break;
  }
  return Application->Title();
}

TModalResult MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
  return Presenter().Present({DlgType, DialogueTitle(DlgType), Msg, Buttons, HelpCtx});
}

}  // namespace vcl
