/*
 * Builds a line in one pass, choosing what goes before each field by that field's own content.
 */
#include "window/log_row.h"

namespace velmora {

namespace {

bool NeedsQuoting(const QString& field) {
  return field.contains(u',') || field.contains(u'"') || field.contains(u'\r') ||
         field.contains(u'\n');
}

QString Quoted(const QString& field) {
  QString quoted = field;
  // Doubled before the outer quotes go on, or those would be doubled too.
  quoted.replace(u'"', QStringLiteral("\"\""));
  quoted.prepend(u'"');
  quoted.append(u'"');
  return quoted;
}

}  // namespace

QString JoinLogFields(const QStringList& fields, QStringView separator) {
  QString line;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    const QString& field = fields[i];
    // With ", " as separator, the fields a, empty and b give "a,, b".
    if (field.isEmpty()) {
      if (i > 0) line += u',';
    } else if (NeedsQuoting(field)) {
      if (i > 0) line += u',';
      line += Quoted(field);
    } else {
      if (i > 0) line += separator;
      line += field;
    }
  }
  return line;
}

}  // namespace velmora
