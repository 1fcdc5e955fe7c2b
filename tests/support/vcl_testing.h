// Test helpers for window code over Qt: the application started once per
// test program, the presenter that records dialogues, typing into widgets.
// The windowing layer's test driver for Qt types with these too.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTest>
#include <vector>

#include "application_state.h"
#include "recording_presenter.h"
#include "vcl/forms.h"

namespace vcl::testing {

// Lets the toolkit handle what is pending (geometry changes, deferred events).
inline void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Types text into widget key by key, accented letters included; "\n" is the
// Return key.
inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    if (c == QLatin1Char('\n')) {
      QTest::keyClick(widget, Qt::Key_Return);
    } else if (c.unicode() < 128) {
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
