// How the data file joins the fields of one line. Kept apart from the window so that the
// row writer can be checked (and fuzzed) on its own.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace velmora {

// Joins fields with `separator` (", " in rows, "," in the header). A field holding a comma, a
// double quote, CR or LF (only the typed rate text can) is quoted with its quotes doubled and
// starts right at the comma, so that CSV readers see the quote and the line keeps its columns.
// An empty field is empty, not blank: it too starts right at the comma.
QString JoinLogFields(const QStringList& fields, QStringView separator);

}  // namespace velmora
