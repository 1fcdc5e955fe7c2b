// What only the Qt backend has: which widgets stand for the controls, the
// font Qt really picked, the memo's scroll-bar and wrapping modes, the
// dialogue frame's window flags, the message boxes' icons and the rows of a
// combo box's list as drawn.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "probe_form.h"
#include "vcl/qt/widgets.h"
#include "vcl/vcl.h"

using namespace vcl;
using vcl::qt::WidgetOf;
using vcl::testing::Driver;
using vcl::testing::TDialogForm;

namespace {

using QtNative = vcl::testing::ProbeFormTest;

// The parent check takes the first and the last but one of the probe form's controls, a label and
// the memo. Both must be direct children of the form's widget, because their positions are
// relative to it.
TEST_F(QtNative, EachControlIsItsQtWidgetInsideTheFormsWidget) {
  QWidget* form = WidgetOf(Form);
  EXPECT_TRUE(form->isWindow());
  EXPECT_NE(qobject_cast<QLabel*>(WidgetOf(Form->Prompt)), nullptr);
  EXPECT_NE(qobject_cast<QLineEdit*>(WidgetOf(Form->Input)), nullptr);
  EXPECT_NE(qobject_cast<QPushButton*>(WidgetOf(Form->Action)), nullptr);
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(Form->Choice));
  // Stops the test here, since the next line would follow a null pointer.
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->isEditable()) << "csDropDown: the edit part accepts typing";
  EXPECT_NE(qobject_cast<QPlainTextEdit*>(WidgetOf(Form->Output)), nullptr);
  for (const TControl* c : {static_cast<TControl*>(Form->Prompt), static_cast<TControl*>(Form->Output)})
    EXPECT_EQ(WidgetOf(c)->parentWidget(), form) << c->Name;
}

// QFont only repeats the family that was asked for, here MS Sans Serif, while QFontInfo tells
// which installed font was matched. Corner takes the form's font and Prompt has a bold one of its
// own, so both ways of getting a font are covered.
TEST_F(QtNative, TheStandInForTheOriginalSansSerifIsReallyInstalled) {
  EXPECT_EQ(QFontInfo(WidgetOf(Form->Corner)->font()).family(), "Liberation Sans");
  EXPECT_EQ(QFontInfo(WidgetOf(Form->Prompt)->font()).family(), "Liberation Sans");
}

// The probe form asks for ssBoth, which must give bars that stay visible even when the text fits.
// Wrapping goes with the horizontal bar here: long lines break at the memo's width in spite of it.
TEST_F(QtNative, MemoHasBothScrollBarsAndWrapsAtItsWidth) {
  auto* memo = static_cast<QPlainTextEdit*>(WidgetOf(Form->Output));
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(QtNative, DialogFrameIsAQtDialogOfFixedSize) {
  TDialogForm* dialog = nullptr;
  Application->CreateForm(dialog);
  dialog->Show();
  QWidget* w = WidgetOf(dialog);
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::Dialog));
  // Equal minimum and maximum sizes fix the window. 404 by 107 is the client size in the form's
  // description, as Qt's size limits leave the frame out.
  EXPECT_EQ(w->minimumSize(), QSize(404, 107));
  EXPECT_EQ(w->maximumSize(), QSize(404, 107));
  // The fixture deletes only the probe form, so the test removes its own dialogue.
  delete dialog;
}

// The rows of the list as the view lays them out when the user opens it
// (a height the style would not give them of itself).
TEST_F(QtNative, ComboListRowsAreDrawnItemHeightHigh) {
  // Set before the form is first shown, so the list opens with this height already in place.
  Form->Choice->SetItemHeight(19);
  Form->Show();
  auto* combo = static_cast<QComboBox*>(WidgetOf(Form->Choice));
  combo->showPopup();
  // Lets the pending events run, so that the list is open and laid out before its rows are
  // measured.
  Driver().Settle();
  QAbstractItemView* view = combo->view();
  // An item view that isn't shown has no dependable row rectangles, so the loop below runs only on
  // an open list.
  ASSERT_TRUE(view->isVisible());
  for (int row = 0; row < combo->count(); ++row)
    EXPECT_EQ(view->visualRect(combo->model()->index(row, 0)).height(), 19) << row;
  // Closes the list before the fixture deletes the form that holds it.
  combo->hidePopup();
}

// A plain test without the fixture, so no recording presenter is set up and MessageDlg opens a
// real QMessageBox. It must therefore start the application itself.
TEST(QtMessageBox, IconsFollowTheDialogueType) {
  vcl::testing::EnsureApplication();
  const std::pair<TMsgDlgType, QMessageBox::Icon> cases[] = {{mtError, QMessageBox::Critical},
                                                             {mtWarning, QMessageBox::Warning},
                                                             {mtInformation, QMessageBox::Information},
                                                             {mtConfirmation, QMessageBox::Question}};
  for (const auto& [type, expected] : cases) {
    // Starts each round from NoIcon, which matches none of the expected icons, so a box that was
    // never seen can't pass on the previous round's value.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer poll;
    // Capturing by reference holds because the timer is a local declared after the icon: it is
    // destroyed first, at the end of the round, and can't fire later.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      icon = box->icon();
      // The click ends the modal loop and lets MessageDlg return. The box was asked for with mbOK,
      // so the OK button exists.
      box->button(QMessageBox::Ok)->click();
    });
    poll.start(10);
    // Blocks until the box is closed. The timer above fires within this call, so the icon is
    // already read when it returns.
    EXPECT_EQ(MessageDlg("Texte", type, TMsgDlgButtons{mbOK}, 0), mrOk);
    EXPECT_EQ(icon, expected);
  }
}

}  // namespace
