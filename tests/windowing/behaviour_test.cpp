// The window classes over the real native controls of a backend, worked and
// read through that backend's test driver: stored descriptions, anchoring,
// fonts, tab order, user input, events, dialogues and the exception display.
// Every backend's test program runs this same suite (TEST_PROGRAM_NAME is
// the program's name, which titles its exception display).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "probe_form.h"
#include "vcl/backend.h"
#include "vcl/vcl.h"
#include "window_driver.h"

using namespace vcl;
using vcl::testing::Driver;
using vcl::testing::ProbeFormTest;
using vcl::testing::TDialogForm;
using vcl::testing::TNativeFont;
using vcl::testing::TProbeForm;

namespace {

using Behaviour = ProbeFormTest;

TEST_F(Behaviour, LoadingFillsTheFieldsBeforeOnCreateAndPushesEveryProperty) {
  EXPECT_EQ(Form->Events, (std::vector<String>{"create:loaded"}));
  EXPECT_EQ(Application->MainForm(), Form);
  EXPECT_EQ(Form->FindComponent("Input"), Form->Input);
  EXPECT_FALSE(Driver().Shown(*Form));
  EXPECT_TRUE(Driver().Resizable(*Form));
  EXPECT_EQ(Driver().Geometry(*Form).Width, 300);
  EXPECT_EQ(Driver().Geometry(*Form).Height, 200);

  const std::pair<TControl*, TRect> placed[] = {
      {Form->Prompt, {10, 12, 60, 13}},   {Form->Input, {80, 8, 130, 21}},     {Form->Action, {220, 8, 70, 25}},
      {Form->Choice, {100, 40, 100, 21}}, {Form->Output, {10, 70, 280, 100}}, {Form->Corner, {250, 180, 40, 13}}};
  for (const auto& [control, rect] : placed) EXPECT_EQ(Driver().Geometry(*control), rect) << control->Name;

  const std::pair<TControl*, const char*> texts[] = {{Form, "Sonde é"},         {Form->Prompt, "Texte :"},
                                                     {Form->Action, "Agir"},    {Form->Input, ""},
                                                     {Form->Choice, "deux"},    {Form->Output, "l1\nl2"},
                                                     {Form->Corner, "coin"}};
  for (const auto& [control, text] : texts) EXPECT_EQ(Driver().Text(*control), text) << control->Name;
  EXPECT_EQ(Driver().ItemCount(*Form->Choice), 3);
  EXPECT_EQ(Form->Choice->ItemIndex(), 1);
}

TEST_F(Behaviour, AnchorsKeepDistancesWhenTheWindowIsResized) {
  Form->Show();
  Driver().ResizeClient(*Form, 400, 260);  // 100 wider and 60 taller
  EXPECT_EQ(Form->ClientWidth(), 400);
  EXPECT_EQ(Form->ClientHeight(), 260);
  const std::pair<TControl*, TRect> grown[] = {
      {Form->Prompt, {10, 12, 60, 13}},     // left, top: stays
      {Form->Input, {80, 8, 230, 21}},      // left, right: widens
      {Form->Action, {320, 8, 70, 25}},     // right: follows the right edge
      {Form->Choice, {150, 70, 100, 21}},   // none: keeps its centre in the middle
      {Form->Output, {10, 70, 380, 160}},   // all four: widens and heightens
      {Form->Corner, {350, 240, 40, 13}}};  // right, bottom: follows the corner
  for (const auto& [control, rect] : grown) EXPECT_EQ(Driver().Geometry(*control), rect) << control->Name;

  Driver().ResizeClient(*Form, 300, 200);
  EXPECT_EQ(Driver().Geometry(*Form->Input), (TRect{80, 8, 130, 21}));
  EXPECT_EQ(Driver().Geometry(*Form->Output), (TRect{10, 70, 280, 100}));

  // Shrunk below what stretched controls need: they end at size 0, not below
  // (the system may keep the frame somewhat larger than asked; never enough
  // to give them room).
  Driver().ResizeClient(*Form, 100, 60);
  EXPECT_EQ(Driver().Geometry(*Form->Input).Width, 0);
  EXPECT_EQ(Driver().Geometry(*Form->Output).Height, 0);
}

TEST_F(Behaviour, FontsFollowTheFormUnlessTheControlHasItsOwn) {
  EXPECT_EQ(Driver().Font(*Form->Prompt), (TNativeFont{11, true}));
  EXPECT_EQ(Driver().Font(*Form->Corner), (TNativeFont{11, false}));
  TFont bigger = Form->Font();
  bigger.Height = -14;
  Form->SetFont(bigger);
  for (const TControl* c : {static_cast<TControl*>(Form->Corner), static_cast<TControl*>(Form->Input),
                            static_cast<TControl*>(Form->Choice), static_cast<TControl*>(Form->Output)})
    EXPECT_EQ(Driver().Font(*c), (TNativeFont{14, false})) << c->Name;
  EXPECT_EQ(Driver().Font(*Form->Prompt), (TNativeFont{11, true}));  // its own font stays
}

TEST_F(Behaviour, TabVisitsWindowedControlsInTabOrder) {
  Form->Show();
  Driver().Activate(*Form);
  EXPECT_EQ(Form->Action->TabOrder(), 0);
  EXPECT_EQ(Form->Choice->TabOrder(), 1);
  EXPECT_EQ(Form->Input->TabOrder(), 2);
  EXPECT_EQ(Form->Output->TabOrder(), 3);

  Form->Action->SetFocus();
  ASSERT_TRUE(Driver().HasFocus(*Form->Action));
  const TWinControl* expected[] = {Form->Choice, Form->Input, Form->Output, Form->Action};
  for (const TWinControl* next : expected) {
    Driver().PressTab();
    EXPECT_TRUE(Driver().HasFocus(*next)) << next->Name;
  }
  EXPECT_EQ(Driver().Text(*Form->Output), "l1\nl2") << "Tab moved on instead of typing into the memo";
}

TEST_F(Behaviour, TypedTextAndChosenItemsReadBack) {
  Form->Show();
  Driver().Type(*Form->Input, "Chaîne é");
  EXPECT_EQ(Form->Input->Text(), "Chaîne é");

  // No length limit beyond the toolkit's own.
  Driver().Clear(*Form->Input);
  Driver().Paste(*Form->Input, String(40000, 'F'));
  EXPECT_EQ(Form->Input->Text().size(), 40000u);

  // Text set by the program shows from its start, however long.
  Form->Input->SetText(String(500, '0') + "1");
  EXPECT_EQ(Driver().Caret(*Form->Input), 0);
  EXPECT_EQ(Driver().Text(*Form->Input).size(), 501u);

  Driver().PickItem(*Form->Choice, 2);  // picked from the list
  EXPECT_EQ(Form->Choice->ItemIndex(), 2);

  // Typing into the edit part: the index names the item with exactly that text.
  const std::pair<const char*, int> typed[] = {{"un", 0}, {"trois", 2}, {"Trois", -1}, {"quatre", -1}, {"", -1}};
  for (const auto& [text, index] : typed) {
    Driver().Clear(*Form->Choice);
    Driver().Type(*Form->Choice, text);
    EXPECT_EQ(Form->Choice->ItemIndex(), index) << text;
    EXPECT_EQ(Driver().ItemCount(*Form->Choice), 3) << "typing adds no item";
  }
  Form->Choice->SetItemIndex(0);
  EXPECT_EQ(Driver().Text(*Form->Choice), "un");
}

TEST_F(Behaviour, ComboListRowsAreItemHeightHighWhateverTheFont) {
  EXPECT_EQ(Form->Choice->ItemHeight(), 13);
  EXPECT_EQ(Driver().ItemHeight(*Form->Choice), 13);
  TFont bigger = Form->Font();
  bigger.Height = -20;
  Form->SetFont(bigger);
  EXPECT_EQ(Driver().ItemHeight(*Form->Choice), 13);
  Form->Choice->SetItemHeight(24);
  EXPECT_EQ(Driver().ItemHeight(*Form->Choice), 24);
  EXPECT_EQ(Driver().Geometry(*Form->Choice), (TRect{100, 40, 100, 21})) << "the closed box keeps its bounds";
}

TEST_F(Behaviour, MemoLinesAreTheTextTheUserSees) {
  TStrings& lines = *Form->Output->Lines;
  EXPECT_EQ(lines.Count(), 2);
  lines.Add("l3");
  EXPECT_EQ(Driver().Text(*Form->Output), "l1\nl2\nl3");

  // What the user typed counts, and added lines go below it.
  Driver().Type(*Form->Output, "x\n");
  EXPECT_EQ(lines.Count(), 3);  // "l3x", then an empty last line that is not a line
  EXPECT_EQ(lines[2], "l3x");
  lines.Add("l4");
  EXPECT_EQ(Driver().Text(*Form->Output), "l1\nl2\nl3x\nl4");

  lines.Insert(0, "l0");
  lines.Delete(2);
  EXPECT_EQ(lines.Text(), "l0\nl1\nl3x\nl4\n");
  EXPECT_THROW(lines.Delete(4), Exception);
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
  lines.Add("seule");
  EXPECT_EQ(Driver().Text(*Form->Output), "seule");

  // Lines still go in beyond 30000 characters (a native edit's own default limit).
  String big;
  for (int i = 0; i < 400; ++i) big += String(99, '7') + "\n";
  Form->Output->SetText(big);
  lines.Add("fin");
  EXPECT_EQ(lines.Count(), 401);
  EXPECT_EQ(lines[400], "fin");
}

TEST_F(Behaviour, ClickRunsTheHandlerWithTheButtonAsSender) {
  Form->Show();
  Driver().Click(*Form->Action);
  EXPECT_EQ(Form->Events.back(), "click");
}

// An exception that leaves a handler is shown, and the program runs on.
TEST_F(Behaviour, ExceptionLeavingAHandlerIsShownAsAnErrorWithItsMessage) {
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
    Driver().Click(*Form->Action);
    ASSERT_EQ(Presenter.Dialogues.size(), 1u);
    const TDialogue& d = Presenter.Dialogues[0];
    EXPECT_EQ(d.Type, mtError);
    EXPECT_EQ(d.Title, TEST_PROGRAM_NAME);  // the program's name
    EXPECT_EQ(d.Text, c.shown);
    EXPECT_EQ(d.Buttons, TMsgDlgButtons{mbOK});
  }
  // Still running: the next click is handled normally.
  Form->OnAction = nullptr;
  Presenter.Dialogues.clear();
  Driver().Click(*Form->Action);
  EXPECT_TRUE(Presenter.Dialogues.empty());
  EXPECT_EQ(Form->Events.back(), "click");
}

TEST_F(Behaviour, RunShowsTheMainFormAndReturnsWhenTheUserClosesIt) {
  Driver().CloseLater(*Form);
  Application->Run();
  EXPECT_EQ(Form->Events, (std::vector<String>{"create:loaded", "show", "close:caHide"}));
  EXPECT_FALSE(Driver().Shown(*Form));
  EXPECT_TRUE(Application->Terminated());
}

// Closing the main form outside the message loop ends the application all
// the same, and the next run still waits for the user.
TEST_F(Behaviour, RunAfterAnEarlierCloseStillWaitsForTheUser) {
  Form->Show();
  Driver().Close(*Form);
  EXPECT_TRUE(Application->Terminated());
  Form->Events.clear();
  Driver().CloseLater(*Form);
  Application->Run();
  EXPECT_EQ(Form->Events, (std::vector<String>{"show", "close:caHide"}));
}

TEST_F(Behaviour, CloseAnsweredWithCaNoneKeepsTheWindowOpen) {
  Form->Show();
  Form->CloseAnswer = caNone;
  Driver().Close(*Form);
  EXPECT_EQ(Form->Events.back(), "close:caHide");  // the handler saw the default action
  EXPECT_TRUE(Driver().Shown(*Form));
  EXPECT_FALSE(Application->Terminated());
}

TEST_F(Behaviour, DialogFrameIsFixedAndCentredOnTheDesktop) {
  TDialogForm* dialog = nullptr;
  Application->CreateForm(dialog);
  EXPECT_NE(Application->MainForm(), dialog);  // the first form stays the main one
  dialog->Show();
  Driver().Settle();
  EXPECT_EQ(Driver().Geometry(*dialog).Width, 404);
  EXPECT_EQ(Driver().Geometry(*dialog).Height, 107);
  EXPECT_FALSE(Driver().Resizable(*dialog));
  EXPECT_EQ(Driver().Text(*dialog), "FMain");
  const TRect desk = Driver().DesktopRect();
  const TRect frame = Driver().FrameRect(*dialog);
  EXPECT_NEAR(frame.Left + frame.Width / 2, desk.Left + desk.Width / 2, 1);
  EXPECT_NEAR(frame.Top + frame.Height / 2, desk.Top + desk.Height / 2, 1);
  delete dialog;
}

// ---- Dialogues -------------------------------------------------------------------

TEST_F(Behaviour, MessageDlgAsksThePresenterWithTheTypeTitleTextAndButtons) {
  struct Case {
    TMsgDlgType type;
    const char* text;
    const char* title;
  };
  const Case cases[] = {
      {mtError, "Les fonctions de la Dll n'ont pas été chargées", "Erreur"},
      {mtWarning, "Il n'y a pas de données à décompresser", "Avertissement"},
      {mtInformation, "Info", "Information"},
      {mtConfirmation, "?", "Confirmation"},
      {mtCustom, "À vous", TEST_PROGRAM_NAME},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageDlg(c.text, c.type, TMsgDlgButtons() << mbOK, 0), mrOk);
    const TDialogue& d = Presenter.Dialogues.back();
    EXPECT_EQ(d.Type, c.type);
    EXPECT_EQ(d.Title, c.title);
    EXPECT_EQ(d.Text, c.text);
    EXPECT_EQ(d.Buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(d.HelpContext, 0);
  }
  Presenter.Answer = mrNo;
  EXPECT_EQ(MessageDlg("?", mtConfirmation, TMsgDlgButtons() << mbYes << mbNo, 0), mrNo);
}

TEST(MessageDlg, WithoutAPresenterOpensTheToolkitsModalBox) {
  vcl::testing::EnsureApplication();
  struct Case {
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    TModalResult answer;
    const char* title;
    int buttonCount;
  };
  const Case cases[] = {
      {mtError, TMsgDlgButtons{mbOK}, mrOk, "Erreur", 1},
      {mtWarning, TMsgDlgButtons{mbOK}, mrOk, "Avertissement", 1},
      {mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, mrNo, "Confirmation", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const auto seen = Driver().AnswerNextBox(c.answer);
    EXPECT_EQ(MessageDlg("Il n'y a pas de données à décompresser", c.type, c.buttons, 0), c.answer);
    ASSERT_TRUE(seen->Answered);
    EXPECT_EQ(seen->Title, c.title);
    EXPECT_EQ(seen->Text, "Il n'y a pas de données à décompresser");
    EXPECT_TRUE(seen->Icon);
    EXPECT_EQ(seen->Buttons, c.buttonCount);
  }
}

// ---- An application that cannot start --------------------------------------------

// A program whose toolkit fails to start (as when the window class of its
// forms cannot be registered), with the entry every program of this project
// has. Returns what main returns.
int ProgramWhoseToolkitFailsToStart() {
  backend::TBackend failing = backend::RegisteredBackend();
  failing.CreateToolkit = []() -> std::unique_ptr<backend::IToolkit> {
    throw Exception("Impossible d'enregistrer la classe de fenêtre");
  };
  backend::RegisterBackend(failing);
  try {
    Application->Initialize();
    TProbeForm* form = nullptr;
    Application->CreateForm(form);
    Application->Run();
  } catch (const Exception& E) {
    Application->ShowException(E);
  } catch (...) {
    Application->ShowException(Exception(String()));
  }
  return 0;
}

// Runs in a program of its own (no toolkit started there): the message is
// shown all the same (on standard error, or in the system's bare message
// box, which the driver answers and whose title and text the child prints),
// and the program ends normally with 0.
TEST(ApplicationDeathTest, ExceptionBeforeAToolkitExistsIsShownAndTheProgramReturnsZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto seen = Driver().AnswerNextBox(mrOk);
        const int code = ProgramWhoseToolkitFailsToStart();
        if (seen->Answered) std::fprintf(stderr, "box %s: %s\n", seen->Title.c_str(), seen->Text.c_str());
        std::fflush(stderr);
        std::exit(code);
      },
      ::testing::ExitedWithCode(0), TEST_PROGRAM_NAME ": Impossible d.enregistrer la classe de fen.*tre\\.");
}

}  // namespace
