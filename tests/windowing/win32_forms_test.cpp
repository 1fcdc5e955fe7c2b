// The window classes over the Windows API's own controls (run under Wine):
// stored descriptions, anchoring, fonts, tab order, user input, events and
// the exception display, checked on the native windows themselves.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "probe_form.h"
#include "recording_presenter.h"
#include "vcl/vcl.h"
#include "vcl/win32/handles.h"

using namespace vcl;
using vcl::testing::RecordingPresenter;
using vcl::testing::TProbeForm;
using vcl::win32::HandleOf;

namespace {

std::wstring Wide(const std::string& s) {
  std::wstring w(s.size() + 1, L'\0');
  w.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()))));
  return w;
}

std::wstring NativeText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// Place and size in the parent's client area.
backend::TRect Geometry(const TControl* c) {
  RECT r{};
  GetWindowRect(HandleOf(c), &r);
  MapWindowPoints(nullptr, GetParent(HandleOf(c)), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Settle() { Application->ProcessMessages(); }

// Keys go through the message queue, as the keyboard's do.
void PressKey(HWND target, WPARAM key) {
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
  Settle();
}

void TypeText(HWND target, const std::string& text) {
  for (wchar_t c : Wide(text)) SendMessageW(target, WM_CHAR, c, 1);
}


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
  static void SetUpTestSuite() {
    if (!Application->Initialized()) Application->Initialize();
  }
  void SetUp() override { Application->CreateForm(Form); }
  void TearDown() override {
    delete Form;
    Settle();
  }
  // The user drags the frame to give the client area this size.
  void ResizeClient(int width, int height) {
    RECT r{0, 0, width, height};
    HWND w = HandleOf(Form);
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(w, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(w, GWL_EXSTYLE)));
    SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    Settle();
  }

  TProbeForm* Form = nullptr;
  RecordingPresenter Presenter;
};

TEST_F(Forms, LoadingFillsTheFieldsBeforeOnCreateAndMakesTheNativeControls) {
  EXPECT_EQ(Form->Events, (std::vector<String>{"create:loaded"}));
  EXPECT_EQ(Application->MainForm(), Form);
  HWND form = HandleOf(Form);
  EXPECT_EQ(NativeText(form), L"Sonde \u00e9");
  EXPECT_FALSE(IsWindowVisible(form));
  RECT client{};
  GetClientRect(form, &client);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 200);
  EXPECT_TRUE(GetWindowLongPtrW(form, GWL_STYLE) & WS_THICKFRAME) << "sizeable";

  const std::pair<TControl*, backend::TRect> placed[] = {
      {Form->Prompt, {10, 12, 60, 13}},   {Form->Input, {80, 8, 130, 21}},     {Form->Action, {220, 8, 70, 25}},
      {Form->Choice, {100, 40, 100, 21}}, {Form->Output, {10, 70, 280, 100}}, {Form->Corner, {250, 180, 40, 13}}};
  for (const auto& [control, rect] : placed) {
    EXPECT_EQ(GetParent(HandleOf(control)), form) << control->Name;
    EXPECT_EQ(Geometry(control), rect) << control->Name;
  }

  const std::pair<TControl*, const wchar_t*> classes[] = {{Form->Prompt, L"Static"},   {Form->Input, L"Edit"},
                                                          {Form->Action, L"Button"},   {Form->Choice, L"ComboBox"},
                                                          {Form->Output, L"Edit"}};
  for (const auto& [control, cls] : classes) EXPECT_EQ(_wcsicmp(ClassOf(HandleOf(control)).c_str(), cls), 0);
  EXPECT_EQ(NativeText(HandleOf(Form->Prompt)), L"Texte :");
  EXPECT_EQ(NativeText(HandleOf(Form->Action)), L"Agir");
  HWND combo = HandleOf(Form->Choice);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(GetWindowLongPtrW(combo, GWL_STYLE) & 3, CBS_DROPDOWN) << "the edit part accepts typing";
  EXPECT_EQ(NativeText(combo), L"deux");
  EXPECT_EQ(Form->Choice->ItemIndex(), 1);
  EXPECT_EQ(NativeText(HandleOf(Form->Output)), L"l1\r\nl2");
}

TEST_F(Forms, AnchorsKeepDistancesWhenTheWindowIsResized) {
  Form->Show();
  ResizeClient(400, 260);  // 100 wider and 60 taller
  EXPECT_EQ(Form->ClientWidth(), 400);
  const std::pair<TControl*, backend::TRect> grown[] = {
      {Form->Prompt, {10, 12, 60, 13}},    // left, top: stays
      {Form->Input, {80, 8, 230, 21}},      // left, right: widens
      {Form->Action, {320, 8, 70, 25}},     // right: follows the right edge
      {Form->Choice, {150, 70, 100, 21}},   // none: keeps its centre in the middle
      {Form->Output, {10, 70, 380, 160}},   // all four: widens and heightens
      {Form->Corner, {350, 240, 40, 13}}};  // right, bottom: follows the corner
  for (const auto& [control, rect] : grown) EXPECT_EQ(Geometry(control), rect) << control->Name;

  ResizeClient(300, 200);
  EXPECT_EQ(Geometry(Form->Input), (backend::TRect{80, 8, 130, 21}));
  EXPECT_EQ(Geometry(Form->Output), (backend::TRect{10, 70, 280, 100}));

  // Minimised, the client area is empty: the controls keep their places.
  ShowWindow(HandleOf(Form), SW_MINIMIZE);
  Settle();
  ShowWindow(HandleOf(Form), SW_RESTORE);
  Settle();
  EXPECT_EQ(Geometry(Form->Output), (backend::TRect{10, 70, 280, 100}));
}

TEST_F(Forms, FontsFollowTheFormUnlessTheControlHasItsOwn) {
  auto font = [](const TControl* c) {
    LOGFONTW f{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(HandleOf(c), WM_GETFONT, 0, 0)), sizeof f, &f);
    return f;
  };
  const LOGFONTW bold = font(Form->Prompt);
  const LOGFONTW plain = font(Form->Corner);
  EXPECT_EQ(bold.lfWeight, FW_BOLD);
  EXPECT_EQ(plain.lfWeight, FW_NORMAL);
  for (const LOGFONTW& f : {bold, plain}) {
    EXPECT_EQ(f.lfHeight, -11);
    EXPECT_STREQ(f.lfFaceName, L"MS Sans Serif");
  }
  // The font the system really picked is the one asked for.
  HDC dc = GetDC(HandleOf(Form->Corner));
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(HandleOf(Form->Corner), WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(HandleOf(Form->Corner), dc);
  EXPECT_STREQ(face, L"MS Sans Serif");
  EXPECT_EQ(metrics.tmHeight - metrics.tmInternalLeading, 11);

  TFont bigger = Form->Font();
  bigger.Height = -14;
  Form->SetFont(bigger);
  EXPECT_EQ(font(Form->Corner).lfHeight, -14);
  EXPECT_EQ(font(Form->Prompt).lfHeight, -11);  // its own font stays
}

TEST_F(Forms, TabVisitsWindowedControlsInTabOrder) {
  Form->Show();
  SetForegroundWindow(HandleOf(Form));
  Settle();
  EXPECT_EQ(Form->Action->TabOrder(), 0);
  EXPECT_EQ(Form->Choice->TabOrder(), 1);
  EXPECT_EQ(Form->Input->TabOrder(), 2);
  EXPECT_EQ(Form->Output->TabOrder(), 3);

  Form->Action->SetFocus();
  ASSERT_TRUE(Form->Action->Focused());
  const TWinControl* expected[] = {Form->Choice, Form->Input, Form->Output, Form->Action};
  for (const TWinControl* next : expected) {
    PressKey(GetFocus(), VK_TAB);
    EXPECT_TRUE(next->Focused()) << next->Name;
  }
  EXPECT_EQ(NativeText(HandleOf(Form->Output)), L"l1\r\nl2") << "Tab moved on instead of typing into the memo";
}

TEST_F(Forms, TypedTextAndChosenItemsReadBack) {
  Form->Show();
  HWND edit = HandleOf(Form->Input);
  TypeText(edit, "Chaîne é");
  EXPECT_EQ(Form->Input->Text(), "Chaîne é");

  // No length limit beyond the system's own.
  const std::wstring longText(40000, L'F');
  SendMessageW(edit, WM_SETTEXT, 0, 0);
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(longText.c_str()));
  EXPECT_EQ(Form->Input->Text().size(), 40000u);

  HWND combo = HandleOf(Form->Choice);
  SendMessageW(combo, CB_SETCURSEL, 2, 0);  // picked from the list
  EXPECT_EQ(Form->Choice->ItemIndex(), 2);

  // Typing into the edit part: the index names the item with exactly that text.
  HWND comboEdit = GetWindow(combo, GW_CHILD);
  ASSERT_NE(comboEdit, nullptr);
  const std::pair<const char*, int> typed[] = {{"un", 0}, {"trois", 2}, {"Trois", -1}, {"quatre", -1}, {"", -1}};
  for (const auto& [text, index] : typed) {
    SendMessageW(comboEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    TypeText(comboEdit, text);
    EXPECT_EQ(Form->Choice->ItemIndex(), index) << text;
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3) << "typing adds no item";
  }
  Form->Choice->SetItemIndex(0);
  EXPECT_EQ(NativeText(combo), L"un");
}

TEST_F(Forms, MemoLinesAreTheTextTheUserSees) {
  HWND memo = HandleOf(Form->Output);
  TStrings& lines = *Form->Output->Lines;
  EXPECT_EQ(lines.Count(), 2);
  lines.Add("l3");
  EXPECT_EQ(NativeText(memo), L"l1\r\nl2\r\nl3");

  // What the user typed counts, and added lines go below it.
  SendMessageW(memo, EM_SETSEL, GetWindowTextLengthW(memo), GetWindowTextLengthW(memo));
  TypeText(memo, "x\r");
  EXPECT_EQ(lines.Count(), 3);  // "l3x", then an empty last line that is not a line
  EXPECT_EQ(lines[2], "l3x");
  lines.Add("l4");
  EXPECT_EQ(NativeText(memo), L"l1\r\nl2\r\nl3x\r\nl4");

  lines.Insert(0, "l0");
  lines.Delete(2);
  EXPECT_EQ(lines.Text(), "l0\nl1\nl3x\nl4\n");
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
  lines.Add("seule");
  EXPECT_EQ(NativeText(memo), L"seule");

  // Both scroll bars, and long lines wrap at the memo's width: one long line
  // takes several lines on screen.
  const LONG_PTR style = GetWindowLongPtrW(memo, GWL_STYLE);
  EXPECT_TRUE(style & WS_VSCROLL);
  EXPECT_TRUE(style & WS_HSCROLL);
  EXPECT_TRUE(style & ES_WANTRETURN);
  lines.Clear();
  lines.Add(String(400, '7'));
  EXPECT_GT(SendMessageW(memo, EM_GETLINECOUNT, 0, 0), 1);
  // Lines still go in beyond the control's default limit of 30000 characters.
  String big;
  for (int i = 0; i < 400; ++i) big += String(99, '7') + "\n";
  Form->Output->SetText(big);
  lines.Add("fin");
  EXPECT_EQ(lines.Count(), 401);
  EXPECT_EQ(lines[400], "fin");
}

TEST_F(Forms, ClickRunsTheHandlerWithTheButtonAsSender) {
  Form->Show();
  SendMessageW(HandleOf(Form->Action), BM_CLICK, 0, 0);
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
    SendMessageW(HandleOf(Form->Action), BM_CLICK, 0, 0);
    ASSERT_EQ(Presenter.Dialogues.size(), 1u);
    const TDialogue& d = Presenter.Dialogues[0];
    EXPECT_EQ(d.Type, mtError);
    EXPECT_EQ(d.Title, Application->Title());
    EXPECT_EQ(d.Text, c.shown);
    EXPECT_EQ(d.Buttons, TMsgDlgButtons{mbOK});
  }
  EXPECT_EQ(Application->Title(), "windowing_win32_tests");  // the program's name
  Form->OnAction = nullptr;
  Presenter.Dialogues.clear();
  SendMessageW(HandleOf(Form->Action), BM_CLICK, 0, 0);
  EXPECT_TRUE(Presenter.Dialogues.empty());
  EXPECT_EQ(Form->Events.back(), "click");
}

TEST_F(Forms, RunShowsTheMainFormAndReturnsWhenTheUserClosesIt) {
  PostMessageW(HandleOf(Form), WM_CLOSE, 0, 0);  // the frame's close button
  Application->Run();
  EXPECT_EQ(Form->Events, (std::vector<String>{"create:loaded", "show", "close:caHide"}));
  EXPECT_FALSE(IsWindowVisible(HandleOf(Form)));
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(Forms, CloseAnsweredWithCaNoneKeepsTheWindowOpen) {
  Form->Show();
  Form->CloseAnswer = caNone;
  SendMessageW(HandleOf(Form), WM_CLOSE, 0, 0);
  EXPECT_EQ(Form->Events.back(), "close:caHide");  // the handler saw the default action
  EXPECT_TRUE(IsWindowVisible(HandleOf(Form)));
  EXPECT_FALSE(Application->Terminated());
}

TEST_F(Forms, DialogFrameIsFixedAndCentredOnTheDesktop) {
  TDialogForm* dialog = nullptr;
  Application->CreateForm(dialog);
  EXPECT_NE(Application->MainForm(), dialog);  // the first form stays the main one
  dialog->Show();
  Settle();
  HWND w = HandleOf(dialog);
  RECT client{};
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 404);
  EXPECT_EQ(client.bottom, 107);
  const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
  EXPECT_FALSE(style & WS_THICKFRAME) << "not resizable";
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  RECT desk{}, frame{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &desk, 0);
  GetWindowRect(w, &frame);
  EXPECT_NEAR((frame.left + frame.right) / 2, (desk.left + desk.right) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, (desk.top + desk.bottom) / 2, 1);
  delete dialog;
}

// The form's background is the button-face colour, and labels draw on it.
TEST_F(Forms, BackgroundIsTheButtonFaceColour) {
  Form->Show();
  RedrawWindow(HandleOf(Form), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  HDC dc = GetDC(HandleOf(Form));
  const COLORREF free = GetPixel(dc, 150, 195);         // between the memo and the bottom edge
  const COLORREF labelBack = GetPixel(dc, 69, 13);       // inside the label's bounds, after its text
  ReleaseDC(HandleOf(Form), dc);
  EXPECT_EQ(free, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(labelBack, GetSysColor(COLOR_BTNFACE));
}

}  // namespace
