// The window classes over the real Qt widgets (offscreen platform): stored
// descriptions, anchoring, fonts, tab order, user input, events and the
// exception display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "vcl/qt/widgets.h"
#include "vcl/vcl.h"
#include "probe_form.h"
#include "vcl_testing.h"

using namespace vcl;
using vcl::qt::WidgetOf;
using vcl::testing::RecordingPresenter;
using vcl::testing::TProbeForm;
using vcl::testing::Settle;

namespace {


// A fixed dialogue frame centred on the desktop.
class TDialogForm : public TForm {
 public:
  explicit TDialogForm(TComponent* Owner) : TForm(Owner, Data()) {}
  static const TFormData& Data() {
    static const TFormData data{.Name = "DialogForm", .Left = 198, .Top = 124, .ClientWidth = 404,
                                .ClientHeight = 107, .Caption = "FMain", .BorderStyle = bsDialog,
                                .Position = poDesktopCenter};
    return data;
  }
};

class Forms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vcl::testing::EnsureApplication(); }
  void SetUp() override { Application->CreateForm(Form); }
  void TearDown() override {
    delete Form;
    Settle();
  }
  QRect Geometry(const TControl* c) const { return WidgetOf(c)->geometry(); }

  TProbeForm* Form = nullptr;
  RecordingPresenter Presenter;
};

TEST_F(Forms, LoadingFillsTheFieldsBeforeOnCreateAndPushesEveryProperty) {
  EXPECT_EQ(Form->Events, (std::vector<String>{"create:loaded"}));
  EXPECT_EQ(Application->MainForm(), Form);
  EXPECT_EQ(Form->FindComponent("Input"), Form->Input);
  EXPECT_EQ(WidgetOf(Form)->windowTitle(), "Sonde é");
  EXPECT_FALSE(WidgetOf(Form)->isVisible());
  EXPECT_EQ(WidgetOf(Form)->size(), QSize(300, 200));

  const std::pair<TControl*, QRect> placed[] = {
      {Form->Prompt, {10, 12, 60, 13}}, {Form->Input, {80, 8, 130, 21}},    {Form->Action, {220, 8, 70, 25}},
      {Form->Choice, {100, 40, 100, 21}}, {Form->Output, {10, 70, 280, 100}}, {Form->Corner, {250, 180, 40, 13}}};
  for (const auto& [control, rect] : placed) EXPECT_EQ(Geometry(control), rect) << control->Name;

  EXPECT_EQ(static_cast<QLabel*>(WidgetOf(Form->Prompt))->text(), "Texte :");
  EXPECT_EQ(static_cast<QPushButton*>(WidgetOf(Form->Action))->text(), "Agir");
  auto* combo = static_cast<QComboBox*>(WidgetOf(Form->Choice));
  EXPECT_EQ(combo->count(), 3);
  EXPECT_TRUE(combo->isEditable());
  EXPECT_EQ(combo->currentText(), "deux");
  EXPECT_EQ(Form->Choice->ItemIndex(), 1);
  EXPECT_EQ(static_cast<QPlainTextEdit*>(WidgetOf(Form->Output))->toPlainText(), "l1\nl2");
}

TEST_F(Forms, AnchorsKeepDistancesWhenTheWindowIsResized) {
  Form->Show();
  // The user drags the frame: 100 wider and 60 taller, then back.
  WidgetOf(Form)->resize(400, 260);
  Settle();
  EXPECT_EQ(Form->ClientWidth(), 400);
  const std::pair<TControl*, QRect> grown[] = {
      {Form->Prompt, {10, 12, 60, 13}},     // left, top: stays
      {Form->Input, {80, 8, 230, 21}},       // left, right: widens
      {Form->Action, {320, 8, 70, 25}},      // right: follows the right edge
      {Form->Choice, {150, 70, 100, 21}},    // none: keeps its centre in the middle
      {Form->Output, {10, 70, 380, 160}},    // all four: widens and heightens
      {Form->Corner, {350, 240, 40, 13}}};   // right, bottom: follows the corner
  for (const auto& [control, rect] : grown) EXPECT_EQ(Geometry(control), rect) << control->Name;

  WidgetOf(Form)->resize(300, 200);
  Settle();
  EXPECT_EQ(Geometry(Form->Input), QRect(80, 8, 130, 21));
  EXPECT_EQ(Geometry(Form->Output), QRect(10, 70, 280, 100));

  // Shrunk below what stretched controls need: they end at width 0, not below.
  WidgetOf(Form)->resize(100, 60);
  Settle();
  EXPECT_EQ(Geometry(Form->Input).width(), 0);
  EXPECT_EQ(Geometry(Form->Output).height(), 0);
}

TEST_F(Forms, FontsFollowTheFormUnlessTheControlHasItsOwn) {
  const QFont bold = WidgetOf(Form->Prompt)->font();
  const QFont plain = WidgetOf(Form->Corner)->font();
  EXPECT_TRUE(bold.bold());
  EXPECT_FALSE(plain.bold());
  EXPECT_EQ(bold.pixelSize(), 11);
  EXPECT_EQ(plain.pixelSize(), 11);
  // The stand-in for the original platform's sans-serif is really installed.
  EXPECT_EQ(QFontInfo(plain).family(), "Liberation Sans");

  TFont bigger = Form->Font();
  bigger.Height = -14;
  Form->SetFont(bigger);
  EXPECT_EQ(WidgetOf(Form->Corner)->font().pixelSize(), 14);
  EXPECT_EQ(WidgetOf(Form->Prompt)->font().pixelSize(), 11);  // its own font stays
}

TEST_F(Forms, TabVisitsWindowedControlsInTabOrder) {
  Form->Show();
  WidgetOf(Form)->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(Form)));
  EXPECT_EQ(Form->Action->TabOrder(), 0);
  EXPECT_EQ(Form->Choice->TabOrder(), 1);
  EXPECT_EQ(Form->Input->TabOrder(), 2);
  EXPECT_EQ(Form->Output->TabOrder(), 3);

  auto focused = [&]() -> TControl* {
    QWidget* f = QApplication::focusWidget();
    for (TControl* c : {static_cast<TControl*>(Form->Action), static_cast<TControl*>(Form->Choice),
                        static_cast<TControl*>(Form->Input), static_cast<TControl*>(Form->Output)})
      if (f != nullptr && (f == WidgetOf(c) || WidgetOf(c)->isAncestorOf(f))) return c;
    return nullptr;
  };
  Form->Action->SetFocus();
  const TControl* expected[] = {Form->Choice, Form->Input, Form->Output, Form->Action};
  for (const TControl* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focused(), next) << next->Name;
  }
}

TEST_F(Forms, TypedTextAndChosenItemsReadBack) {
  Form->Show();
  auto* edit = static_cast<QLineEdit*>(WidgetOf(Form->Input));
  vcl::testing::TypeText(edit, QString::fromUtf8("Chaîne é"));
  EXPECT_EQ(Form->Input->Text(), "Chaîne é");

  // No length limit beyond the toolkit's own.
  edit->clear();
  edit->insert(QString(40000, QLatin1Char('F')));
  EXPECT_EQ(Form->Input->Text().size(), 40000u);

  // Text set by the program shows from its start, however long.
  Form->Input->SetText(std::string(500, '0') + "1");
  EXPECT_EQ(edit->cursorPosition(), 0);
  EXPECT_EQ(edit->text().size(), 501);

  auto* combo = static_cast<QComboBox*>(WidgetOf(Form->Choice));
  combo->setCurrentIndex(2);  // picked from the list
  EXPECT_EQ(Form->Choice->ItemIndex(), 2);

  // Typing into the edit part: the index names the item with that text.
  const std::pair<const char*, int> typed[] = {{"un", 0}, {"trois", 2}, {"quatre", -1}, {"", -1}};
  for (const auto& [text, index] : typed) {
    combo->lineEdit()->selectAll();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(combo->lineEdit(), QString::fromUtf8(text));
    EXPECT_EQ(Form->Choice->ItemIndex(), index) << text;
    EXPECT_EQ(combo->count(), 3) << "typing adds no item";
  }
  Form->Choice->SetItemIndex(0);
  EXPECT_EQ(combo->currentText(), "un");
}

TEST_F(Forms, MemoLinesAreTheTextTheUserSees) {
  auto* memo = static_cast<QPlainTextEdit*>(WidgetOf(Form->Output));
  TStrings& lines = *Form->Output->Lines;
  EXPECT_EQ(lines.Count(), 2);
  lines.Add("l3");
  EXPECT_EQ(memo->toPlainText(), "l1\nl2\nl3");

  // What the user typed counts, and added lines go below it.
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, "x");
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_EQ(lines.Count(), 3);  // "l3x", then an empty last line that is not a line
  EXPECT_EQ(lines[2], "l3x");
  lines.Add("l4");
  EXPECT_EQ(memo->toPlainText(), "l1\nl2\nl3x\nl4");

  lines.Insert(0, "l0");
  lines.Delete(2);
  EXPECT_EQ(lines.Text(), "l0\nl1\nl3x\nl4\n");
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
  lines.Add("seule");
  EXPECT_EQ(memo->toPlainText(), "seule");
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(Forms, ClickRunsTheHandlerWithTheButtonAsSender) {
  Form->Show();
  QTest::mouseClick(WidgetOf(Form->Action), Qt::LeftButton);
  EXPECT_EQ(Form->Events.back(), "click");
}

// An exception that leaves a handler is shown, and the program runs on.
TEST_F(Forms, ExceptionLeavingAHandlerIsShownAsAnErrorWithItsMessage) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    const char* shown;
  };
  const Case cases[] = {
      {"conversion error", [] { StrToInt("0x F"); }, "'0x F' n'est pas une valeur entière correcte."},
      {"ends with a full stop", [] { throw Exception("Déjà fini."); }, "Déjà fini."},
      {"not an Exception", [] { throw std::runtime_error("ignored"); }, "."},
      {"not even a std::exception", [] { throw 42; }, "."},
  };
  Form->Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Presenter.Dialogues.clear();
    Form->OnAction = c.raise;
    QTest::mouseClick(WidgetOf(Form->Action), Qt::LeftButton);
    ASSERT_EQ(Presenter.Dialogues.size(), 1u);
    const TDialogue& d = Presenter.Dialogues[0];
    EXPECT_EQ(d.Type, mtError);
    EXPECT_EQ(d.Title, Application->Title());
    EXPECT_EQ(d.Text, c.shown);
    EXPECT_EQ(d.Buttons, TMsgDlgButtons{mbOK});
  }
  EXPECT_EQ(Application->Title(), "windowing_qt_tests");  // the program's name
  // Still running: the next click is handled normally.
  Form->OnAction = nullptr;
  Presenter.Dialogues.clear();
  QTest::mouseClick(WidgetOf(Form->Action), Qt::LeftButton);
  EXPECT_TRUE(Presenter.Dialogues.empty());
  EXPECT_EQ(Form->Events.back(), "click");
}

TEST_F(Forms, RunShowsTheMainFormAndReturnsWhenTheUserClosesIt) {
  QTimer::singleShot(0, [this] { WidgetOf(Form)->close(); });  // the frame's close button
  Application->Run();
  EXPECT_EQ(Form->Events, (std::vector<String>{"create:loaded", "show", "close:caHide"}));
  EXPECT_FALSE(WidgetOf(Form)->isVisible());
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(Forms, CloseAnsweredWithCaNoneKeepsTheWindowOpen) {
  Form->Show();
  Form->CloseAnswer = caNone;
  WidgetOf(Form)->close();
  Settle();
  EXPECT_EQ(Form->Events.back(), "close:caHide");  // the handler saw the default action
  EXPECT_TRUE(WidgetOf(Form)->isVisible());
  EXPECT_FALSE(Application->Terminated());
}

TEST_F(Forms, DialogFrameIsFixedAndCentredOnTheDesktop) {
  TDialogForm* dialog = nullptr;
  Application->CreateForm(dialog);
  EXPECT_NE(Application->MainForm(), dialog);  // the first form stays the main one
  dialog->Show();
  Settle();
  QWidget* w = WidgetOf(dialog);
  EXPECT_EQ(w->size(), QSize(404, 107));
  EXPECT_EQ(w->minimumSize(), w->maximumSize());  // not resizable
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::Dialog));
  const QRect desk = w->screen()->availableGeometry();
  EXPECT_NEAR(w->frameGeometry().center().x(), desk.center().x(), 1);
  EXPECT_NEAR(w->frameGeometry().center().y(), desk.center().y(), 1);
  delete dialog;
}

}  // namespace
