// Modal message dialogues and the presenter that shows them.
#pragma once

#include "vcl/set.h"
#include "vcl/sysutils.h"

namespace vcl {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };
using TMsgDlgButtons = Set<TMsgDlgBtn>;

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;

// One modal message box: what MessageDlg and the display of an exception
// that leaves an event handler both ask for.
struct TDialogue {
  TMsgDlgType Type = mtInformation;
  String Title;
  String Text;
  TMsgDlgButtons Buttons{mbOK};
  int HelpContext = 0;
};

// Shows dialogues. The default one opens the toolkit's modal message box;
// tests install their own to record dialogues instead of blocking.
class TPresenter {
 public:
  virtual ~TPresenter() = default;
  virtual TModalResult Present(const TDialogue& dialogue) = 0;
};

// Installs a presenter (nullptr: the toolkit's message boxes again) and
// returns the one installed before (nullptr for the default).
TPresenter* SetPresenter(TPresenter* presenter);
TPresenter& Presenter();

// The title that a dialogue of this type carries.
String DialogueTitle(TMsgDlgType type);

// A modal dialogue with Msg, the icon and title of DlgType and the Buttons;
// returns the modal result of the button pressed.
TModalResult MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);

}  // namespace vcl
