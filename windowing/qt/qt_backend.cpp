// The Qt 6 Widgets backend: native controls for the window classes.
#include <QApplication>
#include <QCloseEvent>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QWidget>
#include <filesystem>
#include <limits>

#include "vcl/backend.h"
#include "vcl/qt/widgets.h"

namespace vcl::qt {
namespace {

// The length is passed along, so a NUL inside the text does not cut it short.
QString ToQ(const String& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
String FromQ(const QString& s) { return s.toUtf8().toStdString(); }

// Fonts of the original platform that Linux lacks, and the installed font of
// the same design and metrics that stands in for each (the pixel height is kept).
QString FontFamily(const String& name) {
  // Names are compared exactly, case included. A name that matches none of these lines goes to Qt
  // unchanged.
  if (name == "MS Sans Serif" || name == "Microsoft Sans Serif" || name == "Tahoma" || name == "Arial")
    return QStringLiteral("Liberation Sans");
  if (name == "Courier New" || name == "Courier") return QStringLiteral("Liberation Mono");
  if (name == "Times New Roman") return QStringLiteral("Liberation Serif");
  return ToQ(name);
}

QFont ToQFont(const TFont& f) {
  QFont font(FontFamily(f.Name));
  // The hint guides Qt's choice only when the family itself is not installed.
  font.setStyleHint(QFont::SansSerif);
  // Negative heights are character heights in pixels; positive ones are cell
  // heights, of which the character takes about seven eighths.
  const int pixels = f.Height < 0 ? -f.Height : (f.Height * 7 + 4) / 8;
  // Height -11 gives 11 pixels and Height 16 gives (112 + 4) / 8 = 14. Height 0 gives 4 / 8 = 0,
  // and then the font keeps Qt's default size, since setPixelSize accepts only positive values.
  if (pixels > 0) font.setPixelSize(pixels);
  font.setBold(f.Style.Contains(fsBold));
  font.setItalic(f.Style.Contains(fsItalic));
  font.setUnderline(f.Style.Contains(fsUnderline));
  font.setStrikeOut(f.Style.Contains(fsStrikeOut));
  return font;
}

// Turns a toolkit colour into a Qt one. System colours are looked up in the application palette at
// the time of the call, so the result is a fixed shade that does not follow a later palette
// change.
QColor ToQColor(TColor c) {
  const QPalette palette = QApplication::palette();
  if (c & clSystemColor) {
    switch (c) {
      case clBtnFace:
        return palette.color(QPalette::Button);
      case clWindow:
        return palette.color(QPalette::Base);
      case clWindowText:
        return palette.color(QPalette::WindowText);
      // A system role without a case of its own gets the window background shade.
      default:
        return palette.color(QPalette::Window);
    }
  }
  // The lowest byte is red, while QColor takes red first: 0xFF8000 splits into red 0x00, green
  // 0x80 and blue 0xFF.
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Every Qt peer knows its widget (tab chains and tests need it).
class WidgetHolder {
 public:
  // Being virtual, this also makes the class polymorphic, so a dynamic_cast can reach it sideways
  // from a backend peer interface that knows nothing of Qt.
  virtual QWidget* Widget() const = 0;

 protected:
  // Protected and not virtual: a peer cannot be deleted through this base, only through its
  // backend interface.
  ~WidgetHolder() = default;
};

// What every control does, for a peer interface I over a widget W.
template <class I, class W>
class Peer : public I, public WidgetHolder {
 public:
  // Takes over the widget, but only refers to events, which must outlive both the peer and its
  // widget. The QPointer turns null when Qt deletes the widget along with its parent, so a form
  // and its controls may be destroyed in either order. The other methods use the widget unchecked
  // and need it alive.
  Peer(W* widget, backend::IPeerEvents& events) : widget_(widget), events_(events) {}
  ~Peer() override { delete widget_.data(); }  // nothing when Qt already destroyed it with its parent

  QWidget* Widget() const override { return widget_; }
  void SetBounds(const TRect& r) override { widget_->setGeometry(r.Left, r.Top, r.Width, r.Height); }
  void SetVisible(bool visible) override { widget_->setVisible(visible); }
  void SetEnabled(bool enabled) override { widget_->setEnabled(enabled); }
  void SetFont(const TFont& font) override {
    widget_->setFont(ToQFont(font));
    if (font.Color != clWindowText) {
      QPalette p = widget_->palette();
      // Both roles are set because widgets draw with different ones: a label uses WindowText, an
      // edit box uses Text.
      p.setColor(QPalette::WindowText, ToQColor(font.Color));
      p.setColor(QPalette::Text, ToQColor(font.Color));
      widget_->setPalette(p);
    }
  }
  void SetFocus() override { widget_->setFocus(Qt::OtherFocusReason); }
  bool Focused() const override { return widget_->hasFocus(); }

 protected:
  W* w() const { return widget_.data(); }
  backend::IPeerEvents& events() const { return events_; }

 private:
  QPointer<W> widget_;
  backend::IPeerEvents& events_;
};

// ---- Forms ---------------------------------------------------------------------

class FormWidget final : public QWidget {
 public:
  // Made without a parent, so it is a top-level window and no other widget deletes it.
  explicit FormWidget(backend::IPeerEvents& events) : events_(events) {}

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // The size reported is the client area, without the frame. Resizes made by the program arrive
    // here as well as those made by the user, so the receiver must cope with events that its own
    // SetClientSize caused.
    events_.PeerResized(width(), height());
  }
  void closeEvent(QCloseEvent* e) override {
    // The window class decides: it hides the window or ends the program.
    e->ignore();
    // Ignoring the event keeps Qt from hiding the window by itself, so whatever happens to it
    // follows from this call.
    events_.PeerCloseRequested();
  }

 private:
  backend::IPeerEvents& events_;
};

class FormPeer final : public Peer<backend::IFormPeer, FormWidget> {
 public:
  explicit FormPeer(backend::IPeerEvents& events) : Peer(new FormWidget(events), events) {}

  void SetText(const String& text) override { w()->setWindowTitle(ToQ(text)); }
  String GetText() const override { return FromQ(w()->windowTitle()); }
  void SetColor(TColor color) override {
    QPalette p = w()->palette();
    // Only the background role changes. A label paints no background of its own, so this colour
    // shows behind its text.
    p.setColor(QPalette::Window, ToQColor(color));
    w()->setPalette(p);
    w()->setAutoFillBackground(true);
  }
  void SetBorderStyle(TFormBorderStyle style) override {
    // Stored first, because FixSize below reads it.
    style_ = style;
    // The default is an ordinary framed window. bsSingle keeps these flags too and differs only in
    // that FixSize locks its size.
    Qt::WindowFlags flags = Qt::Window;
    if (style == bsDialog)
      flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    else if (style == bsNone)
      flags = Qt::Window | Qt::FramelessWindowHint;
    // Qt hides a visible window when its flags are replaced, so a form already on screen has to be
    // shown again afterwards.
    w()->setWindowFlags(flags);
    FixSize();
  }
  // For a window, move places the corner of the frame, not of the client area, which matches what
  // GetFrameRect reports.
  void SetPosition(int left, int top) override { w()->move(left, top); }
  void SetClientSize(int width, int height) override {
    // An earlier FixSize leaves minimum and maximum equal to the old size, and resize is clamped
    // to them: a dialogue fixed at 300 x 200 would ignore a request for 400 x 300. The limits are
    // therefore lifted first and, for fixed frames, set again at the new size.
    w()->setMinimumSize(0, 0);
    w()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w()->resize(width, height);
    FixSize();
  }
  TRect GetFrameRect() const override {
    const QRect r = w()->frameGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
  }
  TRect GetClientRect() const override {
    const QRect r = w()->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
  }
  TRect GetDesktopRect() const override {
    QScreen* screen = w()->screen() != nullptr ? w()->screen() : QGuiApplication::primaryScreen();
    // The available area leaves out panels and docks. The constant size is used only when Qt knows
    // of no screen.
    const QRect r = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return {r.x(), r.y(), r.width(), r.height()};
  }
  // Links each control to the one after it: a chain A, B, C becomes the pairs A-B and B-C. With
  // fewer than two controls nothing is linked. The entries must not be null, and a peer that holds
  // no Qt widget makes the cast throw std::bad_cast.
  void SetTabChain(const std::vector<backend::IControlPeer*>& chain) override {
    QWidget* previous = nullptr;
    for (backend::IControlPeer* peer : chain) {
      QWidget* next = dynamic_cast<WidgetHolder&>(*peer).Widget();
      if (previous != nullptr) QWidget::setTabOrder(previous, next);
      previous = next;
    }
  }

 private:
  // Fixed frames (dialogue, single) keep their client size.
  void FixSize() {
    if (style_ == bsDialog || style_ == bsSingle) w()->setFixedSize(w()->size());
  }
  TFormBorderStyle style_ = bsSizeable;
};

// Controls are made as children of the form's widget, so they appear inside it, use its client
// coordinates and are deleted with it.
QWidget* ParentWidget(backend::IFormPeer& parent) { return dynamic_cast<WidgetHolder&>(parent).Widget(); }

// ---- Controls ------------------------------------------------------------------

class LabelPeer final : public Peer<backend::IControlPeer, QLabel> {
 public:
  LabelPeer(backend::IFormPeer& parent, backend::IPeerEvents& events)
      : Peer(new QLabel(ParentWidget(parent)), events) {
    // Without this QLabel guesses the format, and a caption containing tags could be shown as rich
    // text.
    w()->setTextFormat(Qt::PlainText);
    w()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w()->setFocusPolicy(Qt::NoFocus);
  }
  void SetText(const String& text) override { w()->setText(ToQ(text)); }
  String GetText() const override { return FromQ(w()->text()); }
};

class ButtonPeer final : public Peer<backend::IControlPeer, QPushButton> {
 public:
  ButtonPeer(backend::IFormPeer& parent, backend::IPeerEvents& events)
      : Peer(new QPushButton(ParentWidget(parent)), events) {
    w()->setAutoDefault(false);
    // The widget is also the connection's context, so the connection ends when the widget does.
    // The lambda refers to the events object itself, not to the constructor's parameter, and stays
    // valid after the constructor returns.
    QObject::connect(w(), &QPushButton::clicked, w(), [&events] { events.PeerClicked(); });
  }
  void SetText(const String& text) override { w()->setText(ToQ(text)); }
  String GetText() const override { return FromQ(w()->text()); }
};

class EditPeer final : public Peer<backend::IEditPeer, QLineEdit> {
 public:
  EditPeer(backend::IFormPeer& parent, backend::IPeerEvents& events)
      : Peer(new QLineEdit(ParentWidget(parent)), events) {}
  // Text set by the program shows from its start, as a native edit box does.
  void SetText(const String& text) override {
    w()->setText(ToQ(text));
    w()->setCursorPosition(0);
  }
  String GetText() const override { return FromQ(w()->text()); }
  void SetMaxLength(int maxLength) override {
    // QLineEdit has no value for "no limit", so 0 or less becomes the largest int. Its own default
    // would stop at 32767 characters.
    w()->setMaxLength(maxLength > 0 ? maxLength : std::numeric_limits<int>::max());
  }
  void SetReadOnly(bool readOnly) override { w()->setReadOnly(readOnly); }
};

// Draws the rows of a drop-down list as the style does, each of one height
// (0 or less: the style's own).
class RowHeightDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Only stores the value. The view has to lay out its rows again before the change shows.
  void SetHeight(int height) { height_ = height; }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The width stays the style's own, so long items are still measured by their text.
    return height_ > 0 ? QSize(size.width(), height_) : size;
  }

 private:
  int height_ = 0;
};

class ComboBoxPeer final : public Peer<backend::IComboBoxPeer, QComboBox> {
 public:
  // The base is built before rows_, so w() is already valid here. The delegate gets the widget as
  // its parent because setItemDelegate does not take ownership.
  ComboBoxPeer(backend::IFormPeer& parent, backend::IPeerEvents& events)
      : Peer(new QComboBox(ParentWidget(parent)), events), rows_(new RowHeightDelegate(w())) {
    w()->setItemDelegate(rows_);
  }
  void SetText(const String& text) override {
    // A box without an edit part ignores the text, and its selection changes through SetItemIndex
    // instead.
    if (w()->isEditable()) w()->setEditText(ToQ(text));
  }
  String GetText() const override { return FromQ(w()->currentText()); }
  void SetStyle(TComboBoxStyle style) override {
    w()->setEditable(style == csDropDown);
    w()->setInsertPolicy(QComboBox::NoInsert);  // typing never adds items
  }
  void SetItems(const std::vector<String>& items) override {
    w()->clear();
    for (const String& item : items) w()->addItem(ToQ(item));
    // Qt selects the first item by itself when items are added to an empty box. Resetting to -1
    // also clears the edit part, so the selection or text must be set after the items.
    w()->setCurrentIndex(-1);
  }
  // The list's rows are as high as asked, as the native list's are; the
  // closed box keeps its bounds.
  void SetItemHeight(int height) override {
    rows_->SetHeight(height);
    // The view keeps the row sizes it has computed and is not told that the delegate changed, so a
    // new layout is forced.
    w()->view()->doItemsLayout();
  }
  int GetItemIndex() const override {
    const int current = w()->currentIndex();
    if (!w()->isEditable()) return current;
    // The edit part shows what counts: the item it names, if any.
    const QString text = w()->currentText();
    // Typing need not move Qt's current index. With items "one" and "two" and index 0, typing
    // "two" fails this test and the search below finds 1, while "Two" or "tw" gives -1. Testing
    // the current item first keeps the right index when several items have the same text.
    if (current >= 0 && w()->itemText(current) == text) return current;
    return w()->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  }
  void SetItemIndex(int index) override { w()->setCurrentIndex(index); }

 private:
  RowHeightDelegate* rows_;  // owned by the widget
};

class MemoPeer final : public Peer<backend::IMemoPeer, QPlainTextEdit> {
 public:
  MemoPeer(backend::IFormPeer& parent, backend::IPeerEvents& events)
      : Peer(new QPlainTextEdit(ParentWidget(parent)), events) {
    // Tab moves to the next control instead of being typed into the text, so the memo does not
    // trap the keyboard in the tab chain.
    w()->setTabChangesFocus(true);
  }
  void SetText(const String& text) override { w()->setPlainText(ToQ(text)); }
  String GetText() const override { return FromQ(w()->toPlainText()); }
  void SetScrollBars(TScrollStyle bars) override {
    const bool h = bars == ssHorizontal || bars == ssBoth;
    const bool v = bars == ssVertical || bars == ssBoth;
    // The bars are either permanently shown or absent, and never come and go with the length of
    // the text.
    w()->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    w()->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  }
  void SetWordWrap(bool wrap) override {
    w()->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // A word longer than the line is broken inside. This has an effect only while wrapping is on.
    w()->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  }
  void SetReadOnly(bool readOnly) override { w()->setReadOnly(readOnly); }
  void AppendText(const String& text) override {
    // A separate cursor puts the text at the end wherever the user's caret is, and works on a
    // read-only memo too. No line break is added, so the caller supplies any it wants. Setting the
    // cursor afterwards drops the user's selection.
    QTextCursor cursor(w()->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ToQ(text));
    // The caret follows, so the newest text is in view.
    w()->setTextCursor(cursor);
    w()->ensureCursorVisible();
  }
};

// ---- Toolkit -------------------------------------------------------------------

QMessageBox::StandardButtons ToQButtons(TMsgDlgButtons b) {
  QMessageBox::StandardButtons q;
  // mbAll and mbYesToAll share one Qt button, so a set holding both shows it once.
  const std::pair<TMsgDlgBtn, QMessageBox::StandardButton> map[] = {
      {mbYes, QMessageBox::Yes},       {mbNo, QMessageBox::No},           {mbOK, QMessageBox::Ok},
      {mbCancel, QMessageBox::Cancel}, {mbAbort, QMessageBox::Abort},     {mbRetry, QMessageBox::Retry},
      {mbIgnore, QMessageBox::Ignore}, {mbAll, QMessageBox::YesToAll},    {mbNoToAll, QMessageBox::NoToAll},
      {mbYesToAll, QMessageBox::YesToAll}, {mbHelp, QMessageBox::Help}, {mbClose, QMessageBox::Close}};
  for (const auto& [vcl, qt] : map)
    if (b.Contains(vcl)) q |= qt;
  // An empty set still gets an OK button, so the user has something to answer with.
  return q == QMessageBox::StandardButtons() ? QMessageBox::Ok : q;
}

// Narrower than ToQButtons: the "to all" answers come back as plain mrYes and mrNo, so the caller
// cannot tell them apart. Help and any unlisted value give mrNone.
TModalResult FromQButton(int button) {
  switch (button) {
    case QMessageBox::Ok:
      return mrOk;
    case QMessageBox::Cancel:
      return mrCancel;
    case QMessageBox::Abort:
      return mrAbort;
    case QMessageBox::Retry:
      return mrRetry;
    case QMessageBox::Ignore:
      return mrIgnore;
    case QMessageBox::Yes:
    case QMessageBox::YesToAll:
      return mrYes;
    case QMessageBox::No:
    case QMessageBox::NoToAll:
      return mrNo;
    case QMessageBox::Close:
      return mrClose;
    default:
      return mrNone;
  }
}

// Widgets need a living QApplication, so the toolkit must exist before the first form is created
// and outlast every peer it made.
class QtToolkit final : public backend::IToolkit {
 public:
  QtToolkit() {
    // When the host, such as a test, already has an application object, that one is used and app_
    // stays empty, since Qt allows only one at a time.
    if (QApplication::instance() == nullptr) {
      // The program reads no command line: Qt gets a fixed one.
      static int argc = 1;
      // Static, because QApplication keeps referring to argc and argv for as long as it lives.
      static char name[] = "vcl";
      static char* argv[] = {name, nullptr};
      app_ = std::make_unique<QApplication>(argc, argv);
    }
    // One look everywhere, whatever desktop the program runs on.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Hiding the last form must not end the loop on its own; Quit does that.
    QApplication::setQuitOnLastWindowClosed(false);
  }

  std::unique_ptr<backend::IFormPeer> CreateForm(backend::IPeerEvents& events) override {
    return std::make_unique<FormPeer>(events);
  }
  std::unique_ptr<backend::IControlPeer> CreateLabel(backend::IFormPeer& parent,
                                                     backend::IPeerEvents& events) override {
    return std::make_unique<LabelPeer>(parent, events);
  }
  std::unique_ptr<backend::IControlPeer> CreateButton(backend::IFormPeer& parent,
                                                      backend::IPeerEvents& events) override {
    return std::make_unique<ButtonPeer>(parent, events);
  }
  std::unique_ptr<backend::IEditPeer> CreateEdit(backend::IFormPeer& parent, backend::IPeerEvents& events) override {
    return std::make_unique<EditPeer>(parent, events);
  }
  std::unique_ptr<backend::IComboBoxPeer> CreateComboBox(backend::IFormPeer& parent,
                                                         backend::IPeerEvents& events) override {
    return std::make_unique<ComboBoxPeer>(parent, events);
  }
  std::unique_ptr<backend::IMemoPeer> CreateMemo(backend::IFormPeer& parent, backend::IPeerEvents& events) override {
    return std::make_unique<MemoPeer>(parent, events);
  }

  // QCoreApplication::quit() does nothing while no loop runs: an earlier
  // Quit() leaves nothing behind.
  void RunMessageLoop() override { QApplication::exec(); }
  void Quit() override { QCoreApplication::quit(); }
  // Handles what is pending and returns without waiting. User input is included, so event handlers
  // can run inside this call and the caller's state may have changed when it returns.
  void ProcessMessages() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }

  TModalResult ShowMessageBox(const TDialogue& d) override {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (d.Type) {
      case mtWarning:
        icon = QMessageBox::Warning;
        break;
      case mtError:
        icon = QMessageBox::Critical;
        break;
      case mtInformation:
        icon = QMessageBox::Information;
        break;
      case mtConfirmation:
        icon = QMessageBox::Question;
        break;
      case mtCustom:
        break;
    }
    // With no active window the parent is null and the box stands alone.
    QMessageBox box(icon, ToQ(d.Title), ToQ(d.Text), ToQButtons(d.Buttons), QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    // exec runs its own event loop until the user answers, so other events of the program are
    // still handled while this call waits.
    return FromQButton(box.exec());
  }

  void SetProgramIcon(std::span<const std::uint8_t> png) override {
    QPixmap pixmap;
    // Bytes that do not decode as PNG leave the current icon as it is.
    if (pixmap.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG"))
      QApplication::setWindowIcon(QIcon(pixmap));
  }
  void SetProgramVersion(const String& version) override { QCoreApplication::setApplicationVersion(ToQ(version)); }

 private:
  // Set only when the toolkit made the application itself.
  std::unique_ptr<QApplication> app_;
};

// The running executable's name, read where Linux shows it: no QApplication
// is needed, so it is known even when the toolkit fails to start.
String ProgramName() {
  std::error_code error;
  // The error_code form reports failure without throwing.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // Only the last extension is dropped: "tool.bin" gives "tool", and "app-1.2" gives "app-1".
  // Failure gives an empty name.
  return error ? String() : exe.stem().string();
}

}  // namespace

QWidget* WidgetOf(const TControl* control) {
  backend::IControlPeer* peer = control != nullptr ? backend::PeerAccess::Peer(*control) : nullptr;
  // A null peer stays null through the cast, and a peer without a Qt widget becomes null, so both
  // end in nullptr below.
  auto* holder = dynamic_cast<WidgetHolder*>(peer);
  return holder != nullptr ? holder->Widget() : nullptr;
}

namespace {
// Linked in whole (an object library), so this runs in every program that
// links the backend. Without a toolkit, dialogues go to standard error.
const bool kRegistered = (backend::RegisterBackend({
                              .CreateToolkit = []() -> std::unique_ptr<backend::IToolkit> {
                                // Registration hands over only this factory. QApplication is built
                                // when the factory is called, not by the static initializer
                                // itself.
                                return std::make_unique<QtToolkit>();
                              },
                              .ProgramName = ProgramName,
                          }),
                          true);
}  // namespace

}  // namespace vcl::qt
