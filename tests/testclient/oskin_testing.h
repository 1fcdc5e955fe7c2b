// Oskin's window driven through its real widgets: the form is created as the
// program creates it (binding the library in FormCreate), text is typed into
// eInput, BPUnZip is clicked with the mouse, eOutput is read back.
//
// Every test runs with the working directory set to a fresh temporary folder,
// so nothing can depend on where the program was started from; a folder may
// be given a library of its own to show that it is never loaded from there.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <filesystem>
#include <string>

#include "FMain.h"
#include "vcl/qt/widgets.h"
#include "vcl_testing.h"

namespace oskin::testing {

namespace fs = std::filesystem;
using vcl::qt::WidgetOf;

inline QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

class OskinWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vcl::testing::EnsureApplication(); }

  void SetUp() override {
    old_cwd_ = fs::current_path();
    cwd_ = fs::temp_directory_path() /
           ("oskin-test-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(cwd_);
    fs::create_directories(cwd_);
    fs::current_path(cwd_);
    PrepareWorkingDirectory(cwd_);

    // The binding as at program start: all null.
    LibraryHandle = nullptr;
    InitializationEntry = nullptr;
    UnZipEntry = nullptr;
    FinalizationEntry = nullptr;
    vcl::Application->CreateForm(FMain);
    FMain->Show();
    vcl::testing::Settle();
  }

  void TearDown() override {
    if (!closed_) CloseWindow();
    delete FMain;
    FMain = nullptr;
    vcl::testing::Settle();
    fs::current_path(old_cwd_);
    fs::remove_all(cwd_);
  }

  // Puts files into the working directory before the window is created.
  virtual void PrepareWorkingDirectory(const fs::path& /*dir*/) {}

  // The user closes the window (FormClose unloads the library).
  void CloseWindow() {
    closed_ = true;
    FMain->Close();
  }

  QLineEdit* Input() const { return static_cast<QLineEdit*>(WidgetOf(FMain->eInput)); }
  QLineEdit* Output() const { return static_cast<QLineEdit*>(WidgetOf(FMain->eOutput)); }

  // Replaces the text of eInput as the user would: typed key by key, or
  // pasted when long.
  void Type(const std::string& text) {
    Input()->clear();
    if (text.size() > 300) {
      Input()->insert(Q(text));
    } else {
      vcl::testing::TypeText(Input(), Q(text));
    }
    ASSERT_EQ(FMain->eInput->Text(), text);
  }
  void ClickUnZip() { QTest::mouseClick(WidgetOf(FMain->BPUnZip), Qt::LeftButton); }
  std::string OutputText() const { return Output()->text().toStdString(); }

  vcl::testing::RecordingPresenter Presenter;

 private:
  fs::path old_cwd_;
  fs::path cwd_;
  bool closed_ = false;
};

// True while the shared library at path is loaded into this process.
inline bool IsLoaded(const fs::path& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);  // drop the reference the check took
  return handle != nullptr;
}

// Checks one recorded dialogue: the standard dialogue of `type` titled
// `title` with `text`, an OK button alone and help context 0.
inline void ExpectOkDialogue(const vcl::TDialogue& d, vcl::TMsgDlgType type, const std::string& title,
                             const std::string& text) {
  EXPECT_EQ(d.Type, type);
  EXPECT_EQ(d.Title, title);
  EXPECT_EQ(d.Text, text);
  EXPECT_EQ(d.Buttons, vcl::TMsgDlgButtons{vcl::mbOK});
  EXPECT_EQ(d.HelpContext, 0);
}

}  // namespace oskin::testing
