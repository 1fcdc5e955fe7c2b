// The loading layer on Windows: LoadLibraryA by a bare name finds modules in
// the program's own directory and the system directories, and never one that
// sits only in the current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "loading/dynamic_library.h"

namespace fs = std::filesystem;

namespace {

fs::path ProgramDirectory() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path();
}

// Runs the body with the working directory set to planted/, where
// PlantedFixture.dll sits and nowhere else.
class FromPlantedDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(ProgramDirectory() / "planted");
  }
  void TearDown() override { fs::current_path(old_); }
  fs::path old_;
};

int Answer(HMODULE module) {
  FARPROC proc = GetProcAddress(module, "LoadFixtureAnswer");
  return proc != nullptr ? reinterpret_cast<int (*)()>(reinterpret_cast<void*>(proc))() : -1;
}

TEST_F(FromPlantedDirectory, TheStartUpRestrictedTheSearchOrder) { EXPECT_TRUE(loading::kLibrarySearchRestricted); }

TEST_F(FromPlantedDirectory, AModuleOnlyInTheCurrentDirectoryIsNotLoaded) {
  ASSERT_TRUE(fs::exists("PlantedFixture.dll"));
  EXPECT_EQ(LoadLibraryA("PlantedFixture.dll"), nullptr);
  // The file itself is a good module: by its full path it loads.
  const std::string full = (fs::current_path() / "PlantedFixture.dll").string();
  HMODULE module = LoadLibraryA(full.c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(Answer(module), 42);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(FromPlantedDirectory, ModulesBesideTheProgramAndSystemModulesAreFound) {
  HMODULE beside = LoadLibraryA("LoadFixture.dll");
  ASSERT_NE(beside, nullptr);
  EXPECT_EQ(Answer(beside), 42);
  EXPECT_EQ(GetProcAddress(beside, "loadfixtureanswer"), nullptr);  // exact names only
  EXPECT_TRUE(FreeLibrary(beside));

  HMODULE system = LoadLibraryA("version.dll");
  EXPECT_NE(system, nullptr);
  if (system != nullptr) FreeLibrary(system);
  EXPECT_EQ(LoadLibraryA("NoSuchModule.dll"), nullptr);
}

}  // namespace
