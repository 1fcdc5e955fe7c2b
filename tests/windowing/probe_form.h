// Probe windows for the windowing layer's tests, the same for every backend:
// a sizeable form with one control of each kind and every anchoring, and a
// fixed dialogue frame; and the fixture that makes the first for each test
// and leaves the application as it found it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "application_state.h"
#include "recording_presenter.h"
#include "window_driver.h"
#include "vcl/vcl.h"

namespace vcl::testing {

class TProbeForm : public TForm {
 public:
  TLabel* Prompt = nullptr;
  TEdit* Input = nullptr;
  TButton* Action = nullptr;
  TComboBox* Choice = nullptr;
  TMemo* Output = nullptr;
  TLabel* Corner = nullptr;

  std::vector<String> Events;
  std::function<void()> OnAction;
  TCloseAction CloseAnswer = caHide;

  void FormCreate(TObject*) { Events.push_back("create:" + String(Input != nullptr ? "loaded" : "empty")); }
  void FormShow(TObject*) { Events.push_back("show"); }
  void FormClose(TObject*, TCloseAction& Action) {
    Events.push_back(Action == caHide ? "close:caHide" : "close:other");
    Action = CloseAnswer;
  }
  void ActionClick(TObject* Sender) {
    Events.push_back(Sender == this->Action ? "click" : "click:wrong sender");
    if (OnAction) OnAction();
  }

  explicit TProbeForm(TComponent* Owner) : TForm(Owner, Data()) {}

  static const TFormData& Data() {
    static const TFormData data{
        .Name = "ProbeForm",
        .Left = 40,
        .Top = 30,
        .ClientWidth = 300,
        .ClientHeight = 200,
        .Caption = "Sonde é",
        .Font = {.Height = -11, .Name = "MS Sans Serif"},
        .OnCreate = HandlerOf<&TProbeForm::FormCreate>,
        .OnShow = HandlerOf<&TProbeForm::FormShow>,
        .OnClose = HandlerOf<&TProbeForm::FormClose>,
        .Controls = {
            {.Field = FieldOf<&TProbeForm::Prompt>, .Name = "Prompt", .Left = 10, .Top = 12, .Width = 60,
             .Height = 13, .Caption = "Texte :", .ParentFont = false,
             .Font = {.Height = -11, .Name = "MS Sans Serif", .Style = {fsBold}}},
            {.Field = FieldOf<&TProbeForm::Input>, .Name = "Input", .Left = 80, .Top = 8, .Width = 130,
             .Height = 21, .Anchors = {akLeft, akTop, akRight}, .TabOrder = 2},
            {.Field = FieldOf<&TProbeForm::Action>, .Name = "Action", .Left = 220, .Top = 8, .Width = 70,
             .Height = 25, .Anchors = {akTop, akRight}, .Caption = "Agir", .TabOrder = 0,
             .OnClick = HandlerOf<&TProbeForm::ActionClick>},
            {.Field = FieldOf<&TProbeForm::Choice>, .Name = "Choice", .Left = 100, .Top = 40, .Width = 100,
             .Height = 21, .Anchors = {}, .TabOrder = 1, .Items = {"un", "deux", "trois"}, .ItemIndex = 1},
            {.Field = FieldOf<&TProbeForm::Output>, .Name = "Output", .Left = 10, .Top = 70, .Width = 280,
             .Height = 100, .Anchors = {akLeft, akTop, akRight, akBottom}, .Lines = {"l1", "l2"},
             .ScrollBars = ssBoth},
            {.Field = FieldOf<&TProbeForm::Corner>, .Name = "Corner", .Left = 250, .Top = 180, .Width = 40,
             .Height = 13, .Anchors = {akRight, akBottom}, .Caption = "coin"},
        }};
    return data;
  }
};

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

// Each test gets a probe form of its own, the main form, and dialogues are
// recorded instead of shown.
class ProbeFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }
  void SetUp() override { Application->CreateForm(Form); }
  void TearDown() override {
    delete Form;
    Driver().Settle();
  }

  ApplicationState Found;  // first: checked after everything else is undone
  TProbeForm* Form = nullptr;
  RecordingPresenter Presenter;
};

}  // namespace vcl::testing
