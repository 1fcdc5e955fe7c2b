// Test helpers for window code: a presenter that records dialogues instead of
// showing them, and the application started once per test program.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTest>
#include <vector>

#include "vcl/forms.h"

namespace vcl::testing {

// Records every dialogue and answers it with Answer, while it lives.
class RecordingPresenter final : public TPresenter {
 public:
  RecordingPresenter() : previous_(SetPresenter(this)) {}
  ~RecordingPresenter() override { SetPresenter(previous_); }
  TModalResult Present(const TDialogue& dialogue) override {
    Dialogues.push_back(dialogue);
    return Answer;
  }
  std::vector<TDialogue> Dialogues;
  TModalResult Answer = mrOk;

 private:
  TPresenter* previous_;
};

inline void EnsureApplication() {
  if (!Application->Initialized()) Application->Initialize();
}

// Lets the toolkit handle what is pending (geometry changes, deferred events).
inline void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Types text into widget key by key, accented letters included.
inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 128) {
      QTest::keyClick(widget, c.toLatin1());
    } else {
      QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

inline QStringList SplitLines(const QString& text) {
  if (text.isEmpty()) return {};
  QStringList lines = text.split(QLatin1Char('\n'));
  if (lines.back().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace vcl::testing
