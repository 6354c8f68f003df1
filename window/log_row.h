// How the data file joins the fields of one line, and its rows. Kept apart from the window so
// that the row writer can be checked (and fuzzed) on its own, and so that velmora-sim writes a
// replayed run's rows as the window wrote them.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "engine/engine.h"

namespace velmora {

// Joins fields with `separator` (", " in rows, "," in the header). A field holding a comma, a
// double quote, CR or LF (only the typed rate text can) is quoted with its quotes doubled and
// starts right at the comma, so that CSV readers see the quote and the line keeps its columns.
// An empty field is empty, not blank: it too starts right at the comma.
QString JoinLogFields(const QStringList& fields, QStringView separator);

// What a row shows: the time its tick stands for, the rate in force then, the model's and the
// second model's concentrations, and the bolus given since the row before (0: none).
struct DataRowFigures {
  QDateTime standsFor;
  double rate = 0;
  TickConcentrations concentrations;
  double bolusSinceRow = 0;
  TickConcentrations second;  // none when its variantCount is 0
};
// The row without its line end: the time in the locale's long time format, the rate as its
// field reads, two decimals for each concentration.
QString DataRowText(const DataRowFigures& row);

}  // namespace velmora
