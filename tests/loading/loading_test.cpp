// The loading layer over the platform's dynamic loader: name mapping, where a
// module is looked for, exact export lookup and real unloading.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "loading/dynamic_library.h"

namespace fs = std::filesystem;

namespace {

TEST(PlatformFileName, MapsModuleNamesToSharedObjects) {
  struct Case {
    const char* module;
    const char* file;
  };
  const Case cases[] = {
      {"Morvela.dll", "libMorvela.so"}, {"Morvela.DLL", "libMorvela.so"}, {"x.Dll", "libx.so"},
      {"dir/Name.dll", "dir/libName.so"}, {"libz.so.1", "libz.so.1"},      {".dll", ".dll"},
      {"Morvela", "Morvela"},
  };
  for (const Case& c : cases) EXPECT_EQ(loading::PlatformFileName(c.module), c.file) << c.module;
}

// Runs the body with the working directory set to a fresh temporary folder.
class InTempDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("loading-test-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path old_;
  fs::path dir_;
};

using LoadLibrary = InTempDirectory;

TEST_F(LoadLibrary, FindsTheModuleBesideTheProgramAndResolvesExactNames) {
  HMODULE module = LoadLibraryA("LoadFixture.dll");
  ASSERT_NE(module, nullptr) << "the fixture sits beside the test program";
  FARPROC proc = GetProcAddress(module, "LoadFixtureAnswer");
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(proc)(), 42);
  for (const char* wrong : {"loadfixtureanswer", "LoadFixtureAnswe", "LoadFixtureAnswer ", ""})
    EXPECT_EQ(GetProcAddress(module, wrong), nullptr) << '"' << wrong << '"';
  EXPECT_EQ(GetProcAddress(nullptr, "LoadFixtureAnswer"), nullptr);

  const std::string path = loading::ProgramDirectory() + "/libLoadFixture.so";
  void* check = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(check, nullptr) << "loaded from the program's directory";
  if (check != nullptr) dlclose(check);  // drop the reference the check took

  EXPECT_EQ(FreeLibrary(module), TRUE);
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module is unloaded";
}

TEST_F(LoadLibrary, MissingModuleAndNullHandle) {
  EXPECT_EQ(LoadLibraryA("NoSuchModule.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA(""), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(FreeLibrary(nullptr), FALSE);
}

TEST_F(LoadLibrary, NeverLoadsAModulePlantedInTheWorkingDirectory) {
  fs::copy_file(fs::path(loading::ProgramDirectory()) / "libLoadFixture.so", dir_ / "libPlanted.so");
  EXPECT_EQ(LoadLibraryA("Planted.dll"), nullptr);
  // The planted file itself is loadable: only the search refuses to look there.
  HMODULE explicit_path = LoadLibraryA("./Planted.dll");
  ASSERT_NE(explicit_path, nullptr);
  EXPECT_EQ(FreeLibrary(explicit_path), TRUE);
}

// A system library by its soname: neither beside the program nor on the
// search path (cleared here, as the layer reads it at each load), so only the
// system's default search (the loader's cache and the system's folders) finds
// it.
TEST_F(LoadLibrary, FindsASystemLibraryThroughTheSystemsDefaultSearch) {
  const char* saved = std::getenv("LD_LIBRARY_PATH");
  const std::string search_path = saved != nullptr ? saved : "";
  unsetenv("LD_LIBRARY_PATH");
  HMODULE module = LoadLibraryA("libm.so.6");
  if (saved != nullptr) setenv("LD_LIBRARY_PATH", search_path.c_str(), 1);
  ASSERT_NE(module, nullptr) << "libm.so.6 through the loader's cache and the system's folders";
  const auto square_root = reinterpret_cast<double (*)(double)>(GetProcAddress(module, "sqrt"));
  ASSERT_NE(square_root, nullptr);
  EXPECT_EQ(square_root(2.25), 1.5);  // correctly rounded, so exact
  void* check = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(check, module) << "the system's own libm.so.6";
  if (check != nullptr) dlclose(check);
  EXPECT_EQ(FreeLibrary(module), TRUE);
}

// Run with a library search path whose first entries name the working
// directory (an empty entry, then "."), and then SEARCH_PATH_DIR.
using SearchPath = InTempDirectory;

TEST_F(SearchPath, NeverLoadsFromTheWorkingDirectoryThroughTheSearchPath) {
  ASSERT_NE(std::getenv("LD_LIBRARY_PATH"), nullptr);
  fs::copy_file(fs::path(loading::ProgramDirectory()) / "libLoadFixture.so", dir_ / "libPlanted.so");
  EXPECT_EQ(LoadLibraryA("Planted.dll"), nullptr);
  EXPECT_EQ(dlopen((dir_ / "libPlanted.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(SearchPath, LoadsFromAnAbsoluteEntryEvenWhenTheWorkingDirectoryHoldsTheName) {
  const fs::path wanted = fs::path(SEARCH_PATH_DIR) / "libSearchPathFixture.so";
  fs::copy_file(fs::path(loading::ProgramDirectory()) / "libLoadFixture.so", dir_ / "libSearchPathFixture.so");
  HMODULE module = LoadLibraryA("SearchPathFixture.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(GetProcAddress(module, "LoadFixtureAnswer"))(), 42);
  void* check = dlopen(wanted.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(check, module) << "the search path's absolute entry";
  if (check != nullptr) dlclose(check);
  EXPECT_EQ(dlopen((dir_ / "libSearchPathFixture.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_EQ(FreeLibrary(module), TRUE);
}

}  // namespace
