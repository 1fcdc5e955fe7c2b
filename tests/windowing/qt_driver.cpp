// The test driver over the Qt backend: the user's actions as Qt events on the
// real widgets (offscreen platform), and what the widgets show.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "vcl/qt/widgets.h"
#include "vcl_testing.h"
#include "window_driver.h"

namespace vcl::testing {
namespace {

using vcl::qt::WidgetOf;

// The byte count goes along with the pointer, so the conversion doesn't depend on a terminating
// null and text with an embedded null keeps its full length.
QString Q(const String& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
String FromQ(const QString& s) { return s.toUtf8().toStdString(); }
// TRect holds a width and a height, not a right and a bottom edge, so the size comes from width()
// and height(); QRect's right() would be one less than x plus the width.
TRect FromQRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// Where the user types: the edit itself, or a combo box's edit part.
QWidget* TypingTarget(const TControl& control) {
  QWidget* w = WidgetOf(&control);
  // An editable combo box keeps its text in a child line edit. Returning that child lets the
  // typing, clearing and caret methods below treat a combo box just like a plain edit.
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
  return w;
}

// Results other than Yes, No and Cancel, mrOk among them, fall to the default and press OK.
QMessageBox::StandardButton ButtonFor(TModalResult answer) {
  switch (answer) {
    case mrYes:
      return QMessageBox::Yes;
    case mrNo:
      return QMessageBox::No;
    case mrCancel:
      return QMessageBox::Cancel;
    default:
      return QMessageBox::Ok;
  }
}

// Each action finds the real widget with WidgetOf and works on that, so the tests exercise the
// backend's own signal and event handling. The queries read the widget too, never the control's
// stored properties.
class QtDriver final : public TWindowDriver {
 public:
  void Settle() override { vcl::testing::Settle(); }

  void Click(const TControl& button) override { QTest::mouseClick(WidgetOf(&button), Qt::LeftButton); }
  void Type(const TControl& control, const String& text) override {
    QWidget* target = TypingTarget(control);
    // At most one of the two casts matches, the other gives null. Both move the caret to the end
    // without selecting, so typed text is appended and replaces nothing.
    if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->end(false);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(target)) memo->moveCursor(QTextCursor::End);
    TypeText(target, Q(text));
  }
  void Paste(const TControl& control, const String& text) override {
    QWidget* target = TypingTarget(control);
    // Inserts the whole text at the caret in one step, replacing a selection if there is one.
    // Unlike Type, it neither moves the caret first nor sends single keys.
    if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->insert(Q(text));
    if (auto* memo = qobject_cast<QPlainTextEdit*>(target)) memo->insertPlainText(Q(text));
  }
  void Clear(const TControl& control) override {
    QWidget* target = TypingTarget(control);
    if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->selectAll();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(target)) memo->selectAll();
    // The selection is removed with a real key press, so the widget sees the deletion as the
    // user's edit and not as a text set by the program.
    QTest::keyClick(target, Qt::Key_Delete);
  }
  void PressTab() override { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }
  void PickItem(const TComboBox& combo, int index) override {
    // QComboBox emits currentIndexChanged for this call but not activated, which it keeps for a
    // choice made in the list itself.
    static_cast<QComboBox*>(WidgetOf(&combo))->setCurrentIndex(index);
  }
  void ResizeClient(const TForm& form, int width, int height) override {
    WidgetOf(&form)->resize(width, height);
    Settle();
  }
  void Activate(const TForm& form) override {
    WidgetOf(&form)->activateWindow();
    (void)QTest::qWaitForWindowActive(WidgetOf(&form));
  }
  void Close(const TForm& form) override {
    WidgetOf(&form)->close();
    Settle();
  }
  void CloseLater(const TForm& form) override {
    QWidget* w = WidgetOf(&form);
    // The zero timer fires once an event loop runs, so a test can ask for the close and then enter
    // a modal loop or Run. Naming the widget as context drops the call if the widget is destroyed
    // before that.
    QTimer::singleShot(0, w, [w] { w->close(); });
  }
  // Must be called before the box is opened, since a modal box blocks the caller. The returned
  // record starts unanswered and is filled in later by the timer, from inside the box's own event
  // loop.
  std::shared_ptr<const TSeenBox> AnswerNextBox(TModalResult answer) override {
    auto seen = std::make_shared<TSeenBox>();
    if (QCoreApplication::instance() == nullptr) return seen;  // no box can come up
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [seen, poll, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // No message box is up yet, so the timer keeps running and looks again at the next tick.
      if (box == nullptr) return;
      seen->Answered = true;
      seen->Title = FromQ(box->windowTitle());
      seen->Text = FromQ(box->text());
      seen->Icon = box->icon() != QMessageBox::NoIcon;
      seen->Buttons = static_cast<int>(box->buttons().size());
      // Polling ends before the click, so the same box can't be answered twice. The timer is
      // deleted later because this code runs inside its own signal.
      poll->stop();
      poll->deleteLater();
      // button() gives null when the box doesn't offer the wanted answer; then nothing is pressed
      // and the box stays open.
      if (QAbstractButton* button = box->button(ButtonFor(answer))) button->click();
    });
    poll->start(10);
    return seen;
  }

  // For a child this is relative to its parent; for a form it is the client area on the screen,
  // without the frame that FrameRect includes.
  TRect Geometry(const TControl& control) const override { return FromQRect(WidgetOf(&control)->geometry()); }
  TRect FrameRect(const TForm& form) const override { return FromQRect(WidgetOf(&form)->frameGeometry()); }
  TRect DesktopRect() const override {
    return FromQRect(QGuiApplication::primaryScreen()->availableGeometry());
  }
  String Text(const TControl& control) const override {
    QWidget* w = WidgetOf(&control);
    if (auto* label = qobject_cast<QLabel*>(w)) return FromQ(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return FromQ(button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return FromQ(edit->text());
    if (auto* combo = qobject_cast<QComboBox*>(w)) return FromQ(combo->currentText());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) return FromQ(memo->toPlainText());
    // None of the control kinds matched, so this is taken as a form, whose text is its caption.
    return FromQ(w->windowTitle());
  }
  bool Shown(const TControl& control) const override { return WidgetOf(&control)->isVisible(); }
  bool Resizable(const TForm& form) const override {
    // A fixed-size window has equal minimum and maximum sizes, which is how it is told from a
    // sizeable one.
    return WidgetOf(&form)->minimumSize() != WidgetOf(&form)->maximumSize();
  }
  bool HasFocus(const TControl& control) const override {
    QWidget* focus = QApplication::focusWidget();
    QWidget* w = WidgetOf(&control);
    // A focused child counts as well, such as the edit part inside a combo box.
    return focus != nullptr && (focus == w || w->isAncestorOf(focus));
  }
  int Caret(const TControl& control) const override {
    QWidget* target = TypingTarget(control);
    if (auto* edit = qobject_cast<QLineEdit*>(target)) return edit->cursorPosition();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(target)) return memo->textCursor().position();
    // The control has no caret, as with a label or a button.
    return -1;
  }
  int ItemCount(const TComboBox& combo) const override { return static_cast<QComboBox*>(WidgetOf(&combo))->count(); }
  int ItemHeight(const TComboBox& combo) const override {
    return static_cast<QComboBox*>(WidgetOf(&combo))->view()->sizeHintForRow(0);
  }
  TNativeFont Font(const TControl& control) const override {
    const QFont font = WidgetOf(&control)->font();
    // Qt gives a pixel size of -1 for a font that was set in points, so a real height here also
    // shows that the backend set it in pixels.
    return {font.pixelSize(), font.bold()};
  }
};

}  // namespace

// One driver serves the whole program; it is made at the first call and keeps no state of its own.
TWindowDriver& Driver() {
  static QtDriver driver;
  return driver;
}

}  // namespace vcl::testing
