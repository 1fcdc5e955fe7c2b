// Oskin when the library's functions could not all be bound. Built once per
// state: with MISSING_EXPORT, the program sits beside a stand-in library that
// lacks that export (partly bound); without it, beside no library at all
// (unbound). In both, the real library is planted in the working directory,
// where it must never be looked for.
#include <dlfcn.h>

#include <string>

#include "oskin_testing.h"

using namespace vcl;
using namespace oskin::testing;

namespace {

#ifdef MISSING_EXPORT
constexpr bool kPartlyBound = true;
constexpr const char* kMissing = MISSING_EXPORT;
#else
constexpr bool kPartlyBound = false;
constexpr const char* kMissing = "";
#endif

// The stand-in library beside the program (partly bound only).
fs::path StandIn() { return fs::path(loading::ProgramDirectory()) / "libMorvela.so"; }

int StandInCalls() {
  using Count = int (*)();
  return reinterpret_cast<Count>(dlsym(LibraryHandle, "FixtureCallCount"))();
}

class NotBound : public OskinWindow {
 protected:
  void PrepareWorkingDirectory(const fs::path& dir) override {
    fs::copy_file(MORVELA_FILE, dir / "libMorvela.so");
    planted_ = dir / "libMorvela.so";
  }
  fs::path planted_;
};

TEST_F(NotBound, FormCreateLeavesTheBindingIncomplete) {
  EXPECT_FALSE(IsLoaded(planted_)) << "a library in the working directory is never loaded";
  if (kPartlyBound) {
    ASSERT_NE(LibraryHandle, nullptr);
    ASSERT_NE(dlsym(LibraryHandle, "FixtureCallCount"), nullptr) << "the stand-in beside the program";
    EXPECT_TRUE(IsLoaded(StandIn()));
    const std::pair<const char*, bool> entries[] = {
        {"bFMorvelaInitialization", InitializationEntry != nullptr},
        {"bFMorvelaUnZip", UnZipEntry != nullptr},
        {"bFMorvelaFinalization", FinalizationEntry != nullptr},
    };
    for (const auto& [name, bound] : entries) EXPECT_EQ(bound, std::string(name) != kMissing) << name;
  } else {
    EXPECT_EQ(LibraryHandle, nullptr);
    EXPECT_EQ(InitializationEntry, nullptr);
    EXPECT_EQ(UnZipEntry, nullptr);
    EXPECT_EQ(FinalizationEntry, nullptr);
    EXPECT_FALSE(fs::exists(StandIn()));
  }
}

TEST_F(NotBound, EveryClickShowsTheErrorAndNothingElse) {
  // The entries are tested first: an empty text gets the error, not the
  // warning; a long text gets no word about being cut.
  const std::string texts[] = {"", "FF", "   ", std::string(300, 'F')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(std::to_string(text.size()) + " characters");
    Presenter.Dialogues.clear();
    Type(text);
    Output()->setText("inchangé");
    ClickUnZip();
    ClickUnZip();
    ASSERT_EQ(Presenter.Dialogues.size(), 2u);
    for (const TDialogue& d : Presenter.Dialogues)
      ExpectOkDialogue(d, mtError, "Erreur", "Les fonctions de la Dll n'ont pas été chargées");
    EXPECT_EQ(FMain->eOutput->Text(), "inchangé");
    if (kPartlyBound) {
      EXPECT_EQ(StandInCalls(), 0) << "nothing is called in an incomplete library";
    }
  }
}

TEST_F(NotBound, ClosingTheWindowUnloadsWhatWasLoaded) {
  ClickUnZip();
  if (kPartlyBound) {
    EXPECT_TRUE(IsLoaded(StandIn())) << "the library stays loaded until the window closes";
  }
  CloseWindow();
  EXPECT_FALSE(IsLoaded(StandIn()));
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
