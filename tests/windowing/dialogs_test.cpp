// Message dialogues: what MessageDlg asks the presenter for, and the
// toolkit's own modal box when no presenter is installed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "vcl/vcl.h"
#include "vcl_testing.h"

using namespace vcl;

namespace {

// Checks both routes a message dialogue can take. With a recording presenter alive, MessageDlg
// hands it a description of the dialogue and returns the presenter's answer, so no window is
// involved. Without one, the call blocks in a real Qt message box, which a timer inspects and
// answers.
TEST(MessageDlg, AsksThePresenterWithTheTypeTitleTextAndButtons) {
  vcl::testing::EnsureApplication();
  struct Case {
    TMsgDlgType type;
    const char* text;
    const char* title;
  };
  const Case cases[] = {
      {mtError, "Les fonctions de la Dll n'ont pas été chargées", "Erreur"},
      {mtWarning, "Il n'y a pas de données à décompresser", "Avertissement"},
      {mtInformation, "Info", "Information"},
  };
  // It is not passed to MessageDlg: constructing it is enough to have the calls below recorded.
  vcl::testing::RecordingPresenter presenter;
  presenter.Answer = mrOk;
  for (const Case& c : cases) {
    EXPECT_EQ(MessageDlg(c.text, c.type, TMsgDlgButtons() << mbOK, 0), mrOk);
    const TDialogue& d = presenter.Dialogues.back();
    EXPECT_EQ(d.Type, c.type);
    EXPECT_EQ(d.Title, c.title);
    EXPECT_EQ(d.Text, c.text);
    EXPECT_EQ(d.Buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(d.HelpContext, 0);
  }
  // An answer other than mrOk shows that the result comes from the presenter and is not fixed.
  presenter.Answer = mrNo;
  EXPECT_EQ(MessageDlg("?", mtConfirmation, TMsgDlgButtons() << mbYes << mbNo, 0), mrNo);
}

TEST(MessageDlg, WithoutAPresenterOpensAModalBoxOfTheToolkit) {
  vcl::testing::EnsureApplication();
  struct Case {
    TMsgDlgType type;
    QMessageBox::Icon icon;
  };
  for (const Case c : {Case{mtError, QMessageBox::Critical}, Case{mtWarning, QMessageBox::Warning}}) {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // Answers the box once it is up, as a user pressing OK.
    QTimer poll;
    // The callback runs inside the box's own modal loop. It returns while no message box is active
    // and tries again at the next tick; the details are copied before the click, because the click
    // closes the box.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = static_cast<int>(box->buttons().size());
      box->button(QMessageBox::Ok)->click();
    });
    // Must start before MessageDlg, which does not return until the box is answered.
    poll.start(10);
    EXPECT_EQ(MessageDlg("Il n'y a pas de données à décompresser", c.type, TMsgDlgButtons{mbOK}, 0), mrOk);
    EXPECT_EQ(title, QString::fromStdString(DialogueTitle(c.type)));
    EXPECT_EQ(text, QString::fromUtf8("Il n'y a pas de données à décompresser"));
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, 1);
  }
}

}  // namespace
