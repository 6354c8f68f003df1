/*
 * Turns a data row's figures into text fields and joins them into one comma-separated line,
 * deciding field by field how each is set off.
 */
#include "window/log_row.h"

#include "platform/formats.h"

namespace velmora {

namespace {

bool NeedsQuoting(const QString& field) {
  return field.contains(u',') || field.contains(u'"') || field.contains(u'\r') ||
         field.contains(u'\n');
}

QString Quoted(const QString& field) {
  QString quoted = field;
  // Doubled before the outer quotes go on, or those would be doubled too: a"b becomes "a""b".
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
    if (field.isEmpty()) {
      // With ", " as separator, the fields a, empty, b give "a,, b".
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

QString DataRowText(const DataRowFigures& row) {
  QStringList fields{LongTimeText(ToDays(row.standsFor)), FormatShortest(row.rate)};
  const TickConcentrations& c = row.concentrations;
  for (std::size_t i = 0; i < c.variantCount; ++i) {
    fields << FormatFixed2(c.plasma[i]) << FormatFixed2(c.effect[i]);
  }
  // None leaves the field empty.
  fields << (row.bolusSinceRow > 0 ? FormatShortest(row.bolusSinceRow) : QString());
  // Only the second model's first variant is written, so two variants and a second model make 4 +
  // 4 + 1 = 9 fields.
  if (row.second.variantCount > 0) {
    fields << FormatFixed2(row.second.plasma[0]) << FormatFixed2(row.second.effect[0]);
  }
  return JoinLogFields(fields, u", ");
}

}  // namespace velmora
