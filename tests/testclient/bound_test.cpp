// Oskin bound to the real library beside it: the decode action, the warning
// for an empty input, long texts, the window as designed, unloading on close.
#include <dlfcn.h>

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "delta_encoder.h"
#include "oskin_testing.h"

using namespace vcl;
using namespace oskin::testing;

namespace {

// What reached the library through the binding variables.
struct UnZipCall {
  std::uint16_t countIn = 0;
  std::vector<std::uint8_t> data;  // the input bytes, as many as the input length said
  std::uint16_t countOut = 0;
};
struct LibraryCalls {
  std::vector<std::uint8_t> widths;
  std::vector<UnZipCall> unzips;
  int finalizations = 0;
};
// Global because the spies are plain functions and have no object to keep state in. It outlives a
// test, so SetUp clears it, and tests clear it again before the clicks they count.
LibraryCalls Calls;

// The library's own entries, called by the spies that replace them.
MorvelaInitializationFn RealInitialization = nullptr;
MorvelaUnZipFn RealUnZip = nullptr;
MorvelaFinalizationFn RealFinalization = nullptr;

std::uint8_t MORVELA_CALL SpyInitialization(std::uint8_t width) {
  Calls.widths.push_back(width);
  return RealInitialization(width);
}
// The input is copied before the real call, since length is passed by pointer and the call may
// change it. count works both ways: it is read once before the call and again after it.
std::uint8_t MORVELA_CALL SpyUnZip(void* samples, std::uint16_t* count, const std::uint8_t* data,
                                   std::uint16_t* length) {
  UnZipCall call{*count, std::vector<std::uint8_t>(data, data + *length), 0};
  const std::uint8_t result = RealUnZip(samples, count, data, length);
  call.countOut = *count;
  Calls.unzips.push_back(call);
  return result;
}
std::uint8_t MORVELA_CALL SpyFinalization() {
  ++Calls.finalizations;
  return RealFinalization();
}

// Counts hex digits, not samples: an 8-bit sample shows as two digits, so Zeros(8) stands for four
// samples of 0.
std::string Zeros(std::size_t digits) { return std::string(digits, '0'); }

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// An 8-bit series and its frame as hexadecimal text, at most `bytes` long,
// with the stream bit at which each sample's code ends.
struct Frame {
  std::vector<std::uint8_t> samples;
  std::string text;
  std::vector<std::size_t> codeEnd;
};
// Tries 400 samples first, then one fewer each round, until the encoded frame fits in `bytes`. The
// series is made anew for each n, so samples, text and code ends in the result belong to the same
// encoding.
Frame MakeFrame(delta::testing::SeriesKind kind, std::uint32_t seed, std::size_t bytes) {
  for (std::size_t n = 400;; --n) {
    auto samples = delta::testing::MakeSeries<std::uint8_t>(kind, n, seed, 8);
    const auto encoded = delta::testing::Encode(samples, 8);
    if (encoded.bytes.size() <= bytes) return {samples, BinToHex(encoded.bytes), encoded.code_end};
  }
}

class Bound : public OskinWindow {
 protected:
  void SetUp() override {
    // Must come first: the base sets the entry variables to null and creates the form, whose
    // FormCreate binds them. Spies installed earlier would be overwritten.
    OskinWindow::SetUp();
    // A fatal failure here keeps the test body from running, so no spy ever forwards to a null
    // entry.
    ASSERT_NE(LibraryHandle, nullptr) << "the library beside the program is loaded";
    ASSERT_NE(InitializationEntry, nullptr);
    ASSERT_NE(UnZipEntry, nullptr);
    ASSERT_NE(FinalizationEntry, nullptr);
    // The real entries are saved before they are replaced; in the other order a spy would call
    // itself without end.
    RealInitialization = InitializationEntry;
    RealUnZip = UnZipEntry;
    RealFinalization = FinalizationEntry;
    InitializationEntry = SpyInitialization;
    UnZipEntry = SpyUnZip;
    FinalizationEntry = SpyFinalization;
    Calls = {};
  }

  // The output is read straight after the click, so this relies on the click handler finishing its
  // work before it returns.
  std::string Decode(const std::string& text) {
    Type(text);
    ClickUnZip();
    return OutputText();
  }
};

TEST_F(Bound, BindsTheThreeExportsOfTheLibraryBesideTheProgram) {
  const fs::path library(MORVELA_FILE);
  // fs::equivalent compares the files themselves, so a link or another spelling of the same path
  // also passes.
  EXPECT_TRUE(fs::equivalent(loading::ProgramDirectory(), library.parent_path()));
  EXPECT_TRUE(fs::exists(fs::path(OSKIN_FILE).parent_path() / "libMorvela.so")) << "Oskin's directory holds the library";
  EXPECT_TRUE(IsLoaded(library));

  struct Export {
    const char* name;
    void* bound;
  };
  // The saved pointers are compared, since the entry variables already hold the spies at this
  // point.
  const Export exports[] = {{"bFMorvelaInitialization", reinterpret_cast<void*>(RealInitialization)},
                            {"bFMorvelaUnZip", reinterpret_cast<void*>(RealUnZip)},
                            {"bFMorvelaFinalization", reinterpret_cast<void*>(RealFinalization)}};
  for (const Export& e : exports) {
    EXPECT_EQ(e.bound, dlsym(LibraryHandle, e.name)) << e.name;
    Dl_info info{};
    // dlsym also searches the dependencies of the library, so dladdr is asked which file the
    // address lies in. It returns 0 on failure, unlike most calls of this family.
    ASSERT_NE(dladdr(e.bound, &info), 0) << e.name;
    EXPECT_TRUE(fs::equivalent(info.dli_fname, library)) << e.name << " comes from " << info.dli_fname;
  }
  EXPECT_TRUE(FMain->eInput->Text().empty());
  EXPECT_TRUE(FMain->eOutput->Text().empty());
}

TEST_F(Bound, DecodesTheFrameAsEightBitSamplesShownAsHexDigits) {
  struct Case {
    std::string text;
    std::vector<std::uint8_t> bytes;  // what the library is given
    std::string output;
  };
  // All-one bits give a sample of 0 for every two bits, so FF is four samples and eight digits. A
  // step of -1 from 0 wraps to 255, shown as FF. Text is converted in pairs from the left: in "FF
  // 06" the second pair is a blank and a 0, which ends the conversion after one byte.
  const Case cases[] = {
      {"FF", {0xFF}, Zeros(8)},                // four samples of 0
      {"ff", {0xFF}, Zeros(8)},
      {"FF0000", {0xFF, 0x00, 0x00}, Zeros(8)},  // four samples, then an invalid code: no message
      {"06", {0x06}, "FF"},                    // one step of -1: 255
      {"FFF", {0xFF}, Zeros(8)},               // a last digit without partner is not converted
      {"FFZZ06", {0xFF}, Zeros(8)},            // conversion stops at the first pair that is not two digits
      {"FF 06", {0xFF}, Zeros(8)},
      {"   ", {}, ""},                         // blanks are not empty: the library is called with nothing
      {"ZZ", {}, ""},
      {"0x06", {}, ""},
      {"F", {}, ""},
      {"é06", {}, ""},
      {"00", {0x00}, ""},                      // bits that never make a whole code: no sample
  };
  for (const Case& c : cases) {
    SCOPED_TRACE('"' + c.text + '"');
    Calls = {};
    // A marker text, because several neighbouring cases expect the same output and a click that
    // changed nothing would otherwise pass.
    FMain->eOutput->SetText("ancien");  // replaced, whatever the outcome
    EXPECT_EQ(Decode(c.text), c.output);
    EXPECT_TRUE(Presenter.Dialogues.empty());
    EXPECT_EQ(Calls.widths, std::vector<std::uint8_t>{8});
    ASSERT_EQ(Calls.unzips.size(), 1u);
    // count goes in as 512 and comes back as the number of samples decoded: for FF it returns 4,
    // which the check below doubles to the 8 digits shown.
    EXPECT_EQ(Calls.unzips[0].countIn, 512);
    EXPECT_EQ(Calls.unzips[0].data, c.bytes);
    EXPECT_EQ(2u * Calls.unzips[0].countOut, c.output.size());
    EXPECT_EQ(Calls.finalizations, 0);
  }
}

TEST_F(Bound, EncodedSeriesComeBackSampleForSample) {
  using delta::testing::SeriesKind;
  const SeriesKind kinds[] = {SeriesKind::Quiet, SeriesKind::Noisy, SeriesKind::Wild, SeriesKind::Mixed};
  for (SeriesKind kind : kinds) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", seed " + std::to_string(seed));
      // Frames are kept within kInputCapacity bytes so that nothing is cut and no dialogue
      // appears.
      const Frame frame = MakeFrame(kind, seed, kInputCapacity);
      const std::string expected = BinToHex(frame.samples);
      // The writer pads the last byte with zero bits, which never complete a
      // code: exactly the samples encoded come back.
      const std::string output = Decode(frame.text);
      EXPECT_EQ(output, expected);
      EXPECT_EQ(Decode(Lower(frame.text)), output) << "either case";
    }
  }
  EXPECT_TRUE(Presenter.Dialogues.empty());
}

TEST_F(Bound, EachClickDecodesItsFrameFromTheStart) {
  const Frame a = MakeFrame(delta::testing::SeriesKind::Noisy, 7, 40);
  const Frame b = MakeFrame(delta::testing::SeriesKind::Noisy, 8, 40);
  // A decoder that carried on from the last value of the previous click would shift the samples of
  // the next one. If that last value were 0, the shift would be 0 and the test could not see it.
  ASSERT_NE(a.samples.back(), 0) << "a frame that would decode differently if continued";
  const std::string first = Decode(a.text);
  EXPECT_EQ(first, BinToHex(a.samples));
  ClickUnZip();  // the same text again
  EXPECT_EQ(OutputText(), first);
  Decode(b.text);
  EXPECT_EQ(Decode(a.text), first);
  // Four clicks: three through Decode and one directly. The parentheses matter: they make four
  // elements of 8, while braces would make the two elements 4 and 8.
  EXPECT_EQ(Calls.widths, std::vector<std::uint8_t>(4, 8));
  EXPECT_EQ(Calls.unzips.size(), 4u);
  EXPECT_EQ(Calls.finalizations, 0);
}

TEST_F(Bound, EmptyInputShowsTheWarningAndLeavesTheOutput) {
  EXPECT_EQ(Decode("FF"), Zeros(8));
  // Cleared after the first decode, which is there to put text in the output, so that the checks
  // below count the two clicks on empty input alone.
  Calls = {};
  Type("");
  ClickUnZip();
  ClickUnZip();
  ASSERT_EQ(Presenter.Dialogues.size(), 2u);
  for (const TDialogue& d : Presenter.Dialogues)
    ExpectOkDialogue(d, mtWarning, "Avertissement", "Il n'y a pas de données à décompresser");
  EXPECT_EQ(OutputText(), Zeros(8));
  EXPECT_TRUE(Calls.widths.empty());
  EXPECT_TRUE(Calls.unzips.empty());
}

TEST_F(Bound, TextsBeyond64BytesAreCutAndTheUserIsTold) {
  const std::string f128(128, 'F');
  const std::vector<std::uint8_t> ones(64, 0xFF);
  struct Case {
    std::string text;
    bool cut;
  };
  // The user is told of a cut when a whole pair of hex digits follows the first 128. With " FF"
  // appended, the next pair is a blank and an F, so conversion ends there and nothing is reported.
  const Case cases[] = {
      {f128, false},
      {f128 + "F", false},  // the extra digit has no partner: nothing is lost
      {f128 + "FF", true},
      {f128 + "00", true},
      {f128 + "ZZ", false},  // conversion would have stopped there anyway
      {f128 + " FF", false},
      {std::string(100000, 'F'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.text.size()) + " characters, ending " + c.text.substr(c.text.size() - 3));
    Calls = {};
    Presenter.Dialogues.clear();
    // 64 bytes of ones are 512 bits; at two bits a sample that makes 256 samples, or 512 digits.
    EXPECT_EQ(Decode(c.text), Zeros(512)) << "the longest output: 256 samples of 0";
    ASSERT_EQ(Calls.unzips.size(), 1u);
    EXPECT_EQ(Calls.unzips[0].data, ones);
    if (c.cut) {
      ASSERT_EQ(Presenter.Dialogues.size(), 1u);
      ExpectOkDialogue(Presenter.Dialogues[0], mtWarning, "Avertissement",
                       "Le texte dépasse 128 chiffres hexadécimaux : seuls les 64 premiers octets ont été décompressés");
    } else {
      EXPECT_TRUE(Presenter.Dialogues.empty());
    }
  }

  // A frame longer than 64 bytes: exactly the samples whose codes end within
  // its first 64 bytes are shown.
  Presenter.Dialogues.clear();
  const Frame longer = MakeFrame(delta::testing::SeriesKind::Noisy, 9, 120);
  // Two digits a byte: more than 130 digits means at least 66 bytes, so the text is sure to pass
  // the 64-byte limit.
  ASSERT_GT(longer.text.size(), 130u);
  // A code end is the bit just past the code, so an end of exactly 512 still fits, while 513 needs
  // a bit of the 65th byte.
  const auto inFirst64 = static_cast<std::size_t>(
      std::count_if(longer.codeEnd.begin(), longer.codeEnd.end(), [](std::size_t end) { return end <= 64 * 8; }));
  // At least one sample must fall beyond the cut, or the comparison would not show that anything
  // was left out.
  ASSERT_LT(inFirst64, longer.samples.size());
  const std::vector<std::uint8_t> shown(longer.samples.begin(),
                                       longer.samples.begin() + static_cast<std::ptrdiff_t>(inFirst64));
  EXPECT_EQ(Decode(longer.text), BinToHex(shown));
  EXPECT_EQ(Presenter.Dialogues.size(), 1u);
}

TEST_F(Bound, WindowLayoutTextsAndTabOrderAreAsDesigned) {
  QWidget* window = WidgetOf(FMain);
  EXPECT_EQ(Application->MainForm(), FMain);
  EXPECT_EQ(FMain->Name, "FMain");
  EXPECT_EQ(window->windowTitle(), "FMain");
  EXPECT_EQ(window->size(), QSize(404, 107));
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "a fixed dialogue frame";
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::Dialog));
  EXPECT_EQ(FMain->BorderStyle(), bsDialog);
  EXPECT_EQ(FMain->Position(), poDesktopCenter);
  EXPECT_EQ(FMain->Color(), clBtnFace);
  const QRect desk = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  // One pixel of tolerance for rounding, as an even width or height has no middle pixel.
  EXPECT_LE(std::abs(frame.center().x() - desk.center().x()), 1);
  EXPECT_LE(std::abs(frame.center().y() - desk.center().y()), 1);

  struct Placed {
    const TWinControl* control;
    QRect rect;
    int tabOrder;
  };
  const Placed placed[] = {
      {FMain->eInput, {8, 8, 385, 21}, 0},
      {FMain->BPUnZip, {8, 38, 75, 25}, 1},
      {FMain->eOutput, {8, 72, 385, 21}, 2},
  };
  for (const Placed& p : placed) {
    EXPECT_EQ(WidgetOf(p.control)->geometry(), p.rect) << p.control->Name;
    EXPECT_EQ(p.control->TabOrder(), p.tabOrder) << p.control->Name;
    // pixelSize is -1 for a font set in points, so this also checks that the size was given in
    // pixels.
    EXPECT_EQ(WidgetOf(p.control)->font().pixelSize(), 11) << p.control->Name;
  }
  EXPECT_EQ(static_cast<QPushButton*>(WidgetOf(FMain->BPUnZip))->text(), "BPUnZip");
  EXPECT_FALSE(Input()->isReadOnly());
  EXPECT_FALSE(Output()->isReadOnly()) << "an ordinary edit box";
  // QFontInfo reports the font really used after matching, not the one asked for, so the test
  // needs this family installed.
  EXPECT_EQ(QFontInfo(WidgetOf(FMain->eInput)->font()).family(), "Liberation Sans");

  // The Tab key goes eInput, BPUnZip, eOutput and round again.
  window->activateWindow();
  // Activation is up to the window system and may come later. Without an active window there is no
  // focus widget to send the Tab key to.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  FMain->eInput->SetFocus();
  const TWinControl* order[] = {FMain->BPUnZip, FMain->eOutput, FMain->eInput};
  for (const TWinControl* next : order) {
    // The key goes to whichever widget has the focus now, so each step starts from where the
    // previous one ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(next)) << next->Name;
  }
}

TEST_F(Bound, ClosingTheWindowUnloadsTheLibraryWithoutFinalizingIt) {
  EXPECT_EQ(Decode("FF"), Zeros(8));
  // Shows that the library was loaded up to now, so that its absence after closing is the effect
  // of the close.
  ASSERT_TRUE(IsLoaded(MORVELA_FILE));
  CloseWindow();
  EXPECT_FALSE(IsLoaded(MORVELA_FILE));
  EXPECT_EQ(Calls.finalizations, 0);
  EXPECT_TRUE(Application->Terminated()) << "closing the main form ends the program";
  // Compared with null and nothing more: once the library is unloaded, neither the handle nor the
  // saved entries may be used.
  EXPECT_NE(LibraryHandle, nullptr) << "the binding is not cleared";
  EXPECT_FALSE(WidgetOf(FMain)->isVisible());
}

// Leaves a picture of the window after a decode, for a person to look at.
TEST_F(Bound, ScreenshotAfterADecode) {
  const Frame frame = MakeFrame(delta::testing::SeriesKind::Quiet, 4, 24);
  Decode(frame.text);
  // Lets pending layout and paint events run before the picture is taken.
  vcl::testing::Settle();
  const QImage image = WidgetOf(FMain)->grab().toImage();
  ASSERT_FALSE(image.isNull());
  // grab gives device pixels, so this size holds at a display scale of 1.
  EXPECT_EQ(image.size(), QSize(404, 107));
  // mkpath creates missing parent folders and also succeeds when the folder already exists, so
  // repeated runs pass.
  ASSERT_TRUE(QDir().mkpath(SCREENSHOT_DIR));
  EXPECT_TRUE(image.save(QString(SCREENSHOT_DIR) + "/oskin.png"));
}

}  // namespace
