// What only the Windows API backend has: the system's window classes and
// styles behind the controls, the font the system really selected, the
// memo's wrapping, the minimised window, the dialogue frame's styles and the
// colour the form paints its background with.
#include <gtest/gtest.h>

#include "probe_form.h"
#include "vcl/vcl.h"
#include "vcl/win32/handles.h"
#include "win32_typing.h"

using namespace vcl;
using vcl::testing::ClassOf;
using vcl::testing::Driver;
using vcl::testing::TDialogForm;
using vcl::win32::HandleOf;

namespace {

using Win32Native = vcl::testing::ProbeFormTest;

TEST_F(Win32Native, EachControlIsAWindowOfTheSystemsClassInsideTheForm) {
  HWND form = HandleOf(Form);
  EXPECT_EQ(ClassOf(form), L"VclFormWindow");
  EXPECT_TRUE(GetWindowLongPtrW(form, GWL_STYLE) & WS_THICKFRAME) << "sizeable";
  const std::pair<TControl*, const wchar_t*> classes[] = {{Form->Prompt, L"Static"},  {Form->Input, L"Edit"},
                                                          {Form->Action, L"Button"},  {Form->Choice, L"ComboBox"},
                                                          {Form->Output, L"Edit"},    {Form->Corner, L"Static"}};
  for (const auto& [control, cls] : classes) {
    EXPECT_EQ(_wcsicmp(ClassOf(HandleOf(control)).c_str(), cls), 0) << control->Name;
    EXPECT_EQ(GetParent(HandleOf(control)), form) << control->Name;
  }
  EXPECT_EQ(GetWindowLongPtrW(HandleOf(Form->Choice), GWL_STYLE) & 3, CBS_DROPDOWN) << "the edit part accepts typing";
  const LONG_PTR memo = GetWindowLongPtrW(HandleOf(Form->Output), GWL_STYLE);
  EXPECT_TRUE(memo & ES_MULTILINE);
  EXPECT_TRUE(memo & ES_WANTRETURN);
  EXPECT_TRUE(memo & WS_VSCROLL);
  EXPECT_TRUE(memo & WS_HSCROLL);
}

TEST_F(Win32Native, TheFontTheSystemSelectedIsTheOneAskedFor) {
  HWND corner = HandleOf(Form->Corner);
  HDC dc = GetDC(corner);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(corner, WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(corner, dc);
  EXPECT_STREQ(face, L"MS Sans Serif");
  EXPECT_EQ(metrics.tmHeight - metrics.tmInternalLeading, 11);
}

// One long line takes several lines on screen: it wraps at the memo's width
// although the memo has a horizontal scroll bar.
TEST_F(Win32Native, LongMemoLinesWrap) {
  Form->Output->Lines->Clear();
  Form->Output->Lines->Add(String(400, '7'));
  EXPECT_GT(SendMessageW(HandleOf(Form->Output), EM_GETLINECOUNT, 0, 0), 1);
}

// Minimised, the client area is empty: the controls keep their places.
TEST_F(Win32Native, MinimisingKeepsThePlacesOfTheControls) {
  Form->Show();
  ShowWindow(HandleOf(Form), SW_MINIMIZE);
  Driver().Settle();
  ShowWindow(HandleOf(Form), SW_RESTORE);
  Driver().Settle();
  EXPECT_EQ(Driver().Geometry(*Form->Output), (TRect{10, 70, 280, 100}));
  EXPECT_EQ(Driver().Geometry(*Form->Corner), (TRect{250, 180, 40, 13}));
}

TEST_F(Win32Native, DialogFrameHasTheDialogueStyles) {
  TDialogForm* dialog = nullptr;
  Application->CreateForm(dialog);
  dialog->Show();
  HWND w = HandleOf(dialog);
  const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
  EXPECT_FALSE(style & WS_THICKFRAME) << "not resizable";
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  delete dialog;
}

// The form's background is the button-face colour, and labels draw on it.
TEST_F(Win32Native, BackgroundIsTheButtonFaceColour) {
  Form->Show();
  RedrawWindow(HandleOf(Form), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  HDC dc = GetDC(HandleOf(Form));
  const COLORREF free = GetPixel(dc, 150, 195);    // between the memo and the bottom edge
  const COLORREF labelBack = GetPixel(dc, 69, 13);  // inside the label's bounds, after its text
  ReleaseDC(HandleOf(Form), dc);
  EXPECT_EQ(free, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(labelBack, GetSysColor(COLOR_BTNFACE));
}

}  // namespace
