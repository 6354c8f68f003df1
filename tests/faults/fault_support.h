// Shared by the fault tests: a running window with its data file, and checks of the file's rows.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <algorithm>

#include "tests/support/data_file.h"
#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"

namespace velmora::testing {

inline const Patient kFaultPatient{"40", "1.75", "70", true};
inline constexpr int kHeaderLines = 11;

// A data row: the time, the rate as typed (no separator in it here), six concentrations, the
// Bolus field, empty as no bolus is given in these runs, and Eleveld's two concentrations:
// eleven fields in all; `line` still carries its CR.
inline bool WellFormedRow(const QByteArray& line) {
  static const QRegularExpression row(
      R"(^\d\d:\d\d:\d\d, [^,]*(, \d+\.\d\d){6},(, \d+\.\d\d){2}\r$)");
  return row.match(QString::fromUtf8(line)).hasMatch();
}

// The rows of a data file after its header block; each keeps its CR. Empty when the file
// does not hold a whole header.
inline QList<QByteArray> DataRows(const QString& path) {
  QList<QByteArray> lines = ReadAll(path).split('\n');
  if (lines.size() <= kHeaderLines) return {};
  if (lines.back().isEmpty()) lines.pop_back();  // after the last CR LF
  return lines.mid(kHeaderLines);
}

inline qsizetype CountBoxes(const ProgramWindow& h, const QString& text) {
  const auto texts = h.boxTexts();
  return std::count(texts.begin(), texts.end(), text);
}

// The model goes on: a tick shows concentrations other than those of the tick before.
inline void ExpectTicksGoOn(ProgramWindow& h) {
  const QStringList before = h.concentrations();
  h.tick();
  EXPECT_NE(h.concentrations(), before) << "the run must go on ticking";
  EXPECT_TRUE(Ui(h.form).AbortButton->isEnabled());
}

}  // namespace velmora::testing
