// The application object as tests find it and must leave it: tests of window
// code over any backend share one application per test program, and a case
// run after another must not see what the first left behind.
#pragma once

#include <gtest/gtest.h>

#include "vcl/dialogs.h"
#include "vcl/forms.h"

namespace vcl::testing {

inline void EnsureApplication() {
  if (!Application->Initialized()) Application->Initialize();
}

// Records the application's state when made; when destroyed (after the
// test's own clean-up), puts back what a test may legitimately change (a run
// that ended terminates the application) and fails the test if anything else
// was left behind (a form, a presenter, another title).
class ApplicationState {
 public:
  ApplicationState()
      : terminated_(Application->Terminated()),
        mainForm_(Application->MainForm()),
        components_(Application->ComponentCount()),
        title_(Application->Title()),
        presenter_(&Presenter()) {}
  ~ApplicationState() {
    // Initialize starts the application anew: it is no longer terminated.
    if (Application->Terminated() && !terminated_) Application->Initialize();
    EXPECT_EQ(Application->Terminated(), terminated_) << "the application is left terminated";
    EXPECT_EQ(Application->MainForm(), mainForm_) << "the main form is left behind";
    EXPECT_EQ(Application->ComponentCount(), components_) << "forms are left behind";
    EXPECT_EQ(Application->Title(), title_) << "the title is changed";
    EXPECT_EQ(&Presenter(), presenter_) << "a presenter is left installed";
  }
  ApplicationState(const ApplicationState&) = delete;
  ApplicationState& operator=(const ApplicationState&) = delete;

 private:
  bool terminated_;
  TForm* mainForm_;
  int components_;
  String title_;
  TPresenter* presenter_;
};

}  // namespace vcl::testing
