// The application in a program that links no backend: it cannot start, and
// what it has to show goes to standard error.
#include <gtest/gtest.h>

#include <cstdlib>

#include "vcl/vcl.h"

using namespace vcl;

namespace {

TEST(NoBackend, InitializeRaisesAndTheApplicationStaysUnstarted) {
  try {
    Application->Initialize();
    FAIL() << "Initialize started without a backend";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Aucune interface graphique n'est liée au programme");
  }
  EXPECT_FALSE(Application->Initialized());
}

// The program entry's handler shows the exception on standard error and the
// program ends with 0; a dialogue nobody can answer answers OK.
TEST(NoBackendDeathTest, DialoguesGoToStandardError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        try {
          Application->Initialize();
        } catch (const Exception& E) {
          Application->ShowException(E);
        }
        const TModalResult answer = MessageDlg("Rien à montrer", mtWarning, TMsgDlgButtons{mbOK}, 0);
        std::exit(answer == mrOk ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^Aucune interface graphique n.est li.*e au programme\\.\nAvertissement: Rien .* montrer\n$");
}

}  // namespace
