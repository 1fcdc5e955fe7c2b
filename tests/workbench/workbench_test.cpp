// Brannock through its real widgets: type into Edit1, choose an item of
// ComboBox1, click Button1, read Memo1's lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "Main.h"
#include "delta_encoder.h"
#include "vcl/qt/widgets.h"
#include "vcl_testing.h"

using namespace vcl;
using vcl::qt::WidgetOf;

namespace {

// Takes the byte count from the string itself, so the UTF-8 of accented text such as "éé" (four
// bytes) becomes two QChars.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The three report lines of one decode.
std::vector<std::string> Report(const std::string& text, const std::string& samples, int count) {
  // Joins the fixed prefixes to what a decode should print. The samples argument brings its own
  // leading blank, so Report("FF06", " 0, 0, 0, 0, -1, ", 5) gives "0xFF06", "   =>  0, 0, 0, 0,
  // -1, " with two blanks after the arrow, and "   5 mesure(s)". With no samples the argument is a
  // single blank.
  return {"0x" + text, "   => " + samples, "   " + std::to_string(count) + " mesure(s)"};
}

// The separator belongs to the item, so Repeat("0, ", 4) gives "0, 0, 0, 0, " with its trailing
// comma and blank, as the memo prints it. Zero times gives an empty string.
std::string Repeat(const std::string& item, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += item;
  return out;
}

// Formats samples the way Report expects its second argument: a leading blank, then a comma and a
// blank after each number, the last included. {1, -1} gives " 1, -1, " and an empty series gives "
// ". The sample type decides the sign: the same step below zero prints 255 from std::uint8_t and
// -1 from std::int16_t.
template <typename Sample>
std::string Printed(const std::vector<Sample>& samples) {
  std::string out = " ";
  for (Sample s : samples) out += std::to_string(static_cast<long long>(s)) + ", ";
  return out;
}

// Encodes a series and returns the text a user would type for it. With allEscapes the flag vector
// holds one true for each sample; without it the vector is empty, and the encoder gets no flags.
template <typename Sample>
std::string Hex(const std::vector<Sample>& samples, int width, bool allEscapes) {
  const auto encoded = delta::testing::Encode(samples, width, std::vector<bool>(allEscapes ? samples.size() : 0, true));
  return vcl::BinToHex(encoded.bytes);
}

// Each test gets a new form, an empty memo and a new presenter, because GoogleTest builds the
// fixture anew for each test. Within one test the memo, the edit and the chosen item carry over
// from one decode to the next, which is why Decode returns the added lines only.
class Workbench : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget, so this runs ahead of the first
  // SetUp.
  static void SetUpTestSuite() { vcl::testing::EnsureApplication(); }
  void SetUp() override {
    Application->CreateForm(Form1);
    Form1->Show();
  }
  // Form1 is a global that the next SetUp fills again. It is reset to null so that nothing reaches
  // the deleted form, and the toolkit then handles what the deletion left pending.
  void TearDown() override {
    delete Form1;
    Form1 = nullptr;
    vcl::testing::Settle();
  }

  // These three casts are unchecked: they hold only while each control is backed by exactly this
  // Qt class, so a change of widget in the Qt layer has to be followed here.
  QLineEdit* Edit() const { return static_cast<QLineEdit*>(WidgetOf(Form1->Edit1)); }
  QComboBox* Combo() const { return static_cast<QComboBox*>(WidgetOf(Form1->ComboBox1)); }
  QPlainTextEdit* Memo() const { return static_cast<QPlainTextEdit*>(WidgetOf(Form1->Memo1)); }

  // Replaces the edit's text and confirms that the control holds all of it, so a character lost on
  // the way is reported here and not as a wrong decode. The fatal assertion leaves only this
  // helper; the calling test goes on.
  void Type(const std::string& text) {
    Edit()->clear();
    if (text.size() > 2000) {
      Edit()->insert(Q(text));  // pasted: key by key would take too long
    } else {
      vcl::testing::TypeText(Edit(), Q(text));
    }
    ASSERT_EQ(Form1->Edit1->Text(), text);
  }
  void Choose(int index) { Combo()->setCurrentIndex(index); }
  // QTest delivers the click directly, so the button's handler has run by the time this returns
  // and the memo can be read at once.
  void ClickDecoder() { QTest::mouseClick(WidgetOf(Form1->Button1), Qt::LeftButton); }
  std::vector<std::string> MemoLines() const {
    std::vector<std::string> lines;
    for (const QString& l : vcl::testing::SplitLines(Memo()->toPlainText())) lines.push_back(l.toStdString());
    return lines;
  }
  // Runs one full decode and returns the lines it appended, found by counting the memo's lines
  // before the click. A refused text appends nothing and gives an empty vector. The std::min keeps
  // the start iterator within the vector if the memo came out shorter than before.
  std::vector<std::string> Decode(const std::string& text, int index) {
    Type(text);
    Choose(index);
    const std::size_t before = MemoLines().size();
    ClickDecoder();
    const auto lines = MemoLines();
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())),
                                    lines.end());
  }
  // Holds when all three global decoders are back in their blank state, neither initialised nor
  // given a width. The tests call it after successful, ignored and refused decodes alike, since a
  // decoder left open would carry over into the next click.
  static bool DecodersUntouched() {
    return !Decoder8.State.Initialized && !Decoder16.State.Initialized && !Decoder32.State.Initialized &&
           Decoder8.State.Width == 0 && Decoder16.State.Width == 0 && Decoder32.State.Width == 0;
  }

  // Collects the dialogues the program raises, so an error can be checked without a box waiting
  // for an answer. Entries add up until cleared: a test that counts dialogues again has to empty
  // the list first.
  vcl::testing::RecordingPresenter Presenter;
};

// The expected values show two rules. A step of -1 from zero prints 255 at 8 bits, where samples
// are unsigned, but -1 at 16 and 32 bits. The number of samples is capped by width: sixty bytes of
// FF hold 240 zero steps, four to a byte, yet 192, 120 and 30 come back at items 1, 3 and 7.
TEST_F(Workbench, DecodesAtEachWidthAndReportsThreeLines) {
  const std::string zeros4 = Repeat("0, ", 4);
  struct Case {
    std::string text;
    int index;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", 1, Report("", " ", 0)},
      {"", 3, Report("", " ", 0)},
      {"", 7, Report("", " ", 0)},
      {"FF", 1, Report("FF", " " + zeros4, 4)},
      {"FF", 3, Report("FF", " " + zeros4, 4)},
      {"FF", 7, Report("FF", " " + zeros4, 4)},
      {"FFF", 3, Report("FFF", " " + zeros4, 4)},  // the last unpaired character is shown, not converted
      {"ff", 7, Report("ff", " " + zeros4, 4)},
      {"06", 1, Report("06", " 255, ", 1)},
      {"06", 3, Report("06", " -1, ", 1)},
      {"06", 7, Report("06", " -1, ", 1)},
      {"FFZ", 1, Report("FFZ", " " + zeros4, 4)},
      // Steps +1, +2, -3, +1, then 000000 and ten ones: at 8 bits an invalid
      // code, which ends the decode after four samples (the ones after it are
      // never read); at 16 and 32 bits a step of -511.
      {"2A5DC0FF", 1, Report("2A5DC0FF", " 1, 3, 0, 1, ", 4)},
      {"2A5DC0FF", 3, Report("2A5DC0FF", " 1, 3, 0, 1, -510, ", 5)},
      {"2A5DC0FF", 7, Report("2A5DC0FF", " 1, 3, 0, 1, -510, ", 5)},
      // Sixty bytes of all ones: more samples than any output area holds.
      {std::string(120, 'F'), 1, Report(std::string(120, 'F'), " " + Repeat("0, ", 192), 192)},
      {std::string(120, 'F'), 3, Report(std::string(120, 'F'), " " + Repeat("0, ", 120), 120)},
      {std::string(120, 'F'), 7, Report(std::string(120, 'F'), " " + Repeat("0, ", 30), 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " at item " + std::to_string(c.index));
    EXPECT_EQ(Decode(c.text, c.index), c.lines);
    EXPECT_TRUE(DecodersUntouched()) << "each decode finalises its decoder";
    EXPECT_TRUE(Presenter.Dialogues.empty());
  }
}

// A round trip: each series is encoded, typed as hexadecimal and decoded, and must print as the
// very numbers it was made from. The counts stay within the output caps of 192, 120 and 30
// samples, so nothing is cut off at the end.
TEST_F(Workbench, PrintsEncodedSeriesExactlyAtEachWidth) {
  using delta::testing::MakeSeries;
  using delta::testing::SeriesKind;
  const auto s8 = MakeSeries<std::uint8_t>(SeriesKind::Noisy, 150, 11, 8);
  const auto s16 = MakeSeries<std::int16_t>(SeriesKind::Mixed, 100, 12, 16);
  const auto s32 = MakeSeries<std::int32_t>(SeriesKind::Noisy, 30, 13, 32);
  // Escapes only: the widest codes, signed values at both ends of the range.
  const std::vector<std::int16_t> extremes{-32768, 32767, -1, 0, 1, -32768};
  // The lowest value is written as a subtraction because 2147483648 does not fit in an int.
  const std::vector<std::int32_t> extremes32{-2147483647 - 1, 2147483647, -1, 0};
  struct Case {
    std::string text;
    int index;
    std::string samples;
    int count;
  };
  const Case cases[] = {
      {Hex(s8, 8, false), 1, Printed(s8), 150},
      {Hex(s16, 16, false), 3, Printed(s16), 100},
      {Hex(s32, 32, false), 7, Printed(s32), 30},
      {Hex(extremes, 16, true), 3, Printed(extremes), 6},
      {Hex(extremes32, 32, true), 7, Printed(extremes32), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("item " + std::to_string(c.index));
    // Keeps these cases inside the input area, 192 bytes or 384 characters; longer texts have
    // their own test.
    ASSERT_LE(c.text.size(), 384u);
    // The writer pads the last byte with zero bits, which never complete a
    // code: exactly the samples encoded come back.
    EXPECT_EQ(Decode(c.text, c.index), Report(c.text, c.samples, c.count));
  }
}

// Only items 1, 3 and 7 decode. The others still append a report, with no samples and a count of
// zero, and raise no error for it.
TEST_F(Workbench, ItemsNotHandledDecodeNothingAndCountZero) {
  const int notHandled[] = {0, 2, 4, 5, 6};
  for (int index : notHandled) {
    SCOPED_TRACE(Combo()->itemText(index).toStdString());
    EXPECT_TRUE(Combo()->itemText(index).endsWith(QString::fromUtf8("(non géré)")));
    EXPECT_EQ(Decode("FF06", index), Report("FF06", " ", 0));
    EXPECT_TRUE(DecodersUntouched());
  }
  // Text typed into the combo box's edit part that names no item: none selected.
  Type("FF");
  // Selecting everything first makes the typed text replace "28 bits (non géré)", the item left by
  // the loop, instead of being added to it.
  Combo()->lineEdit()->selectAll();
  QTest::keyClicks(Combo()->lineEdit(), "64 bits");
  ASSERT_EQ(Form1->ComboBox1->ItemIndex(), -1);
  ClickDecoder();
  const auto lines = MemoLines();
  // Decode cannot be used here, as it would choose an item again, so the report is taken from the
  // memo's last three lines. The five decodes before it already left fifteen.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), Report("FF", " ", 0));
}

// The text is cut into pairs from the left and the first pair that is not two hexadecimal digits
// is named, so "12-3" fails on "-3". Signs and a "0x" prefix are refused too, although number
// parsers often accept them. In the last case the bad pair comes after 250 good ones, which shows
// that the check covers the whole text and not just what fits the input area.
TEST_F(Workbench, BadPairShowsTheConversionErrorAndAppendsNothing) {
  struct Case {
    std::string text;
    std::string failing;  // what follows "0x" in the message
  };
  const Case cases[] = {
      {"FF FF", " F"},        // the second pair is a blank and an F
      {"0x12", "0x"},          // a prefix typed by the user
      {"G0", "G0"},
      {"12-3", "-3"},
      {"+1", "+1"},
      {"AB,CD", ",C"},
      {"ééFF", "éé"},          // characters, not bytes: an accented letter is one
      {"1é", "1é"},
      {std::string(500, 'F') + "ZZ", "ZZ"},  // beyond the input area's 192 pairs
  };
  Decode("FF", 3);  // earlier lines stay as they are
  const auto before = MemoLines();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Presenter.Dialogues.clear();
    Type(c.text);
    // One click at each handled width, hence the three dialogues expected below.
    for (int index : {1, 3, 7}) {
      Choose(index);
      ClickDecoder();
    }
    ASSERT_EQ(Presenter.Dialogues.size(), 3u);
    const TDialogue& d = Presenter.Dialogues[0];
    EXPECT_EQ(d.Type, mtError);
    EXPECT_EQ(d.Title, "workbench_tests") << "the program's name";
    // The final full stop is not part of the exception's message; it is added when the error is
    // shown.
    EXPECT_EQ(d.Text, "'0x" + c.failing + "' n'est pas une valeur entière correcte.");
    EXPECT_EQ(d.Buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(MemoLines(), before);
    EXPECT_TRUE(DecodersUntouched());
  }
  // The program runs on.
  Presenter.Dialogues.clear();
  EXPECT_EQ(Decode("06", 1), Report("06", " 255, ", 1));
}

// The edit and the chosen item survive a click, so a second click repeats the same decode. After
// the typed note the memo holds 6 + 1 + 3 = 10 lines, the note at index 6 and the new report from
// index 7.
TEST_F(Workbench, TwoClicksAppendTheSameLinesTwice) {
  Type("FF06");
  Choose(3);
  ClickDecoder();
  ClickDecoder();
  const auto once = Report("FF06", " 0, 0, 0, 0, -1, ", 5);
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(MemoLines(), twice);
  EXPECT_EQ(Form1->Memo1->Lines->Count(), 6);

  // A line the user typed stays, and the next report goes below it.
  Memo()->moveCursor(QTextCursor::End);
  // Return opens a fresh line, so that "note" does not run on from the last report line.
  QTest::keyClick(Memo(), Qt::Key_Return);
  QTest::keyClicks(Memo(), "note");
  ClickDecoder();
  const auto lines = MemoLines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[6], "note");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end()), once);
}

TEST_F(Workbench, LongTextsAreDecodedWholeOrRefusedNeverCut) {
  using delta::testing::MakeSeries;
  using delta::testing::SeriesKind;
  // 192 8-bit samples written as escape codes need 312 bytes: beyond the
  // input area, every one is still decoded.
  const auto wild = MakeSeries<std::uint8_t>(SeriesKind::Wild, 192, 5, 8);
  const std::string text = Hex(wild, 8, true);
  // Guards the premise of this case: 312 bytes are 624 characters, against the 384 that the input
  // area takes.
  ASSERT_GT(text.size(), 2 * kInputCapacity);
  EXPECT_EQ(Decode(text, 1), Report(text, Printed(wild), 192));

  // Exactly the input area.
  const std::string full(2 * kInputCapacity, 'F');
  EXPECT_EQ(Decode(full, 7), Report(full, " " + Repeat("0, ", 30), 30));

  // More pairs than a decode takes (16-bit input length): refused with a
  // message, nothing appended.
  const std::string tooLong(2 * (kMaxInputPairs + 1), 'F');
  const auto before = MemoLines();
  Type(tooLong);
  Choose(1);
  ClickDecoder();
  ASSERT_EQ(Presenter.Dialogues.size(), 1u);
  EXPECT_EQ(Presenter.Dialogues[0].Type, mtError);
  EXPECT_EQ(Presenter.Dialogues[0].Text, "Texte trop long : 65536 paires, au plus 65535 peuvent être décodées.");
  EXPECT_EQ(MemoLines(), before);
  EXPECT_TRUE(DecodersUntouched());

  // The largest accepted text decodes.
  Presenter.Dialogues.clear();
  // The extra F makes an odd length of 131071 characters. An unpaired last character does not
  // count as a pair, so the text is still at the limit and accepted.
  const std::string largest = std::string(2 * kMaxInputPairs, 'F') + "F";
  EXPECT_EQ(Decode(largest, 3), Report(largest, " " + Repeat("0, ", 120), 120));
  EXPECT_TRUE(Presenter.Dialogues.empty());
}

TEST_F(Workbench, WindowLayoutTextsAndTabOrderAreAsDesigned) {
  QWidget* window = WidgetOf(Form1);
  EXPECT_EQ(window->windowTitle(), "Brannock");
  EXPECT_EQ(window->size(), QSize(680, 408));
  EXPECT_EQ(window->pos(), QPoint(542, 261));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::Dialog));
  EXPECT_NE(window->minimumSize(), window->maximumSize()) << "the user can resize it";

  // Positions are relative to the form. The grown column shows how each control follows the
  // window: Label2, ComboBox1 and Button1 move right by 200, Edit1 widens by 200, and Memo1 takes
  // both changes, 665 + 200 = 865 wide and 341 + 100 = 441 high. The other labels stay put.
  struct Placed {
    const TControl* control;
    QRect rect;
    QRect grown;  // after the window grew by 200 x 100
  };
  const Placed placed[] = {
      {Form1->Label1, {10, 14, 109, 13}, {10, 14, 109, 13}},
      {Form1->Label2, {345, 14, 129, 13}, {545, 14, 129, 13}},
      {Form1->Label3, {11, 36, 11, 13}, {11, 36, 11, 13}},
      {Form1->ComboBox1, {480, 8, 81, 21}, {680, 8, 81, 21}},
      {Form1->Button1, {576, 8, 95, 46}, {776, 8, 95, 46}},
      {Form1->Memo1, {8, 60, 665, 341}, {8, 60, 865, 441}},
      {Form1->Edit1, {28, 33, 533, 21}, {28, 33, 733, 21}},
  };
  for (const Placed& p : placed) EXPECT_EQ(WidgetOf(p.control)->geometry(), p.rect) << p.control->Name;

  EXPECT_EQ(static_cast<QLabel*>(WidgetOf(Form1->Label1))->text(), QString::fromUtf8("Chaine à décoder :"));
  EXPECT_EQ(static_cast<QLabel*>(WidgetOf(Form1->Label2))->text(), QString::fromUtf8("Type de compression :"));
  EXPECT_EQ(static_cast<QLabel*>(WidgetOf(Form1->Label3))->text(), "0x");
  EXPECT_EQ(static_cast<QPushButton*>(WidgetOf(Form1->Button1))->text(), "Decoder");
  const char* items[] = {"0 bit (non géré)",   "8 bits",           "12 bits (non géré)", "16 bits",
                         "20 bits (non géré)", "24 bits (non géré)", "28 bits (non géré)", "32 bits"};
  ASSERT_EQ(Combo()->count(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Combo()->itemText(i), QString::fromUtf8(items[i]));
  EXPECT_EQ(Form1->ComboBox1->ItemIndex(), 3);
  EXPECT_EQ(Combo()->currentText(), "16 bits");
  EXPECT_TRUE(Combo()->isEditable());
  EXPECT_TRUE(Form1->Edit1->Text().empty());
  EXPECT_TRUE(Memo()->toPlainText().isEmpty());
  EXPECT_EQ(Memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(Memo()->isReadOnly());

  // Fonts: the window's 11-pixel sans-serif, bold for Label1 and Label2.
  for (const TControl* c : {static_cast<const TControl*>(Form1->Label1), static_cast<const TControl*>(Form1->Label2)})
    EXPECT_TRUE(WidgetOf(c)->font().bold()) << c->Name;
  EXPECT_FALSE(WidgetOf(Form1->Label3)->font().bold());
  EXPECT_EQ(WidgetOf(Form1->Edit1)->font().pixelSize(), 11);
  // QFontInfo reports the font that was really matched, whereas font() only returns the one
  // requested; the test therefore needs this family installed.
  EXPECT_EQ(QFontInfo(WidgetOf(Form1->Label1)->font()).family(), "Liberation Sans");

  EXPECT_EQ(Form1->ComboBox1->TabOrder(), 0);
  EXPECT_EQ(Form1->Button1->TabOrder(), 1);
  EXPECT_EQ(Form1->Memo1->TabOrder(), 2);
  EXPECT_EQ(Form1->Edit1->TabOrder(), 3);

  window->resize(880, 508);
  // The new geometry has to be processed before the controls are measured.
  vcl::testing::Settle();
  for (const Placed& p : placed) EXPECT_EQ(WidgetOf(p.control)->geometry(), p.grown) << p.control->Name;
}

TEST_F(Workbench, TabKeyGoesComboButtonMemoEdit) {
  QWidget* window = WidgetOf(Form1);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  // ComboBox1 stands at both ends: it is the starting point and, after four Tabs, the place where
  // the order wraps round. The loop therefore begins at 1.
  const TWinControl* order[] = {Form1->ComboBox1, Form1->Button1, Form1->Memo1, Form1->Edit1, Form1->ComboBox1};
  Form1->ComboBox1->SetFocus();
  for (std::size_t i = 1; i < std::size(order); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    QWidget* expected = WidgetOf(order[i]);
    // The focus may sit on a child, such as the edit part of the editable combo box, so an inner
    // widget counts as its control. Memo1 has to pass the Tab on as well, and not take it as text.
    EXPECT_TRUE(focus == expected || expected->isAncestorOf(focus)) << order[i]->Name;
  }
}

TEST_F(Workbench, CarriesItsIconAndVersion) {
  // Fatal, because the lines below dereference the pointer.
  ASSERT_NE(ProgramResources(), nullptr);
  EXPECT_EQ(ProgramResources()->FileVersion, PROJECT_VERSION_TEXT);
  EXPECT_EQ(ProgramResources()->ProductVersion, PROJECT_VERSION_TEXT);
  EXPECT_EQ(ProgramResources()->Language, 0x040C);
  EXPECT_EQ(ProgramResources()->CodePage, 1252);
  EXPECT_EQ(QCoreApplication::applicationVersion(), PROJECT_VERSION_TEXT);
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  EXPECT_FALSE(WidgetOf(Form1)->windowIcon().isNull());
}

// Leaves a picture of the window after a decode, for a person to look at.
TEST_F(Workbench, ScreenshotAfterADecode) {
  Decode("FF06", 3);
  Decode("0B5E3B", 1);
  // Adds no lines, so the picture shows the reports of the other three decodes.
  Decode("FF FF", 7);  // the conversion error: shown by the presenter, no lines
  Decode(std::string(120, 'F'), 1);
  vcl::testing::Settle();
  const QImage image = WidgetOf(Form1)->grab().toImage();
  ASSERT_FALSE(image.isNull());
  // An image is measured in device pixels, so this size holds at a scale factor of 1.
  EXPECT_EQ(image.size(), QSize(680, 408));
  ASSERT_TRUE(QDir().mkpath(SCREENSHOT_DIR));
  EXPECT_TRUE(image.save(QString(SCREENSHOT_DIR) + "/brannock.png"));
}

}  // namespace
