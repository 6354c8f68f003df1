// Any text typed into the rate field must leave a data row of exactly eleven fields, with the
// Bolus field after the six concentrations empty or holding an amount, and every field must
// read back exactly as written. The reader below is written from the CSV rules alone (RFC 4180 plus
// the blank after each separator but an empty field), not from the writer.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "window/log_row.h"

namespace {

std::optional<QStringList> ReadRow(const QString& line) {
  QStringList fields;
  qsizetype i = 0;
  const qsizetype n = line.size();
  for (bool first = true;; first = false) {
    if (!first) {
      if (i >= n || line[i] != u',') return std::nullopt;
      ++i;
    }
    QString field;
    if (i < n && line[i] == u'"') {
      ++i;
      for (;;) {
        if (i >= n) return std::nullopt;  // unterminated quote
        if (line[i] == u'"') {
          if (i + 1 < n && line[i + 1] == u'"') {
            field += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
    } else {
      if (!first && i < n && line[i] == u' ') ++i;
      while (i < n && line[i] != u',') {
        if (line[i] == u'"' || line[i] == u'\r' || line[i] == u'\n') return std::nullopt;
        field += line[i++];
      }
    }
    fields << field;
    if (i >= n) return fields;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString rate =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (const QString& bolus : {QString(), QStringLiteral("140")}) {
    const QStringList written{QStringLiteral("10:00:30"),
                              rate,
                              QStringLiteral("1.76"),
                              QStringLiteral("0.40"),
                              QStringLiteral("1.75"),
                              QStringLiteral("0.40"),
                              QStringLiteral("1.75"),
                              QStringLiteral("0.39"),
                              bolus,
                              QStringLiteral("1.37"),
                              QStringLiteral("0.11")};
    const QString row = velmora::JoinLogFields(written, u", ");
    const std::optional<QStringList> read = ReadRow(row);
    if (!read || read->size() != 11 || *read != written) std::abort();
    // An empty Bolus field is the comma alone, no blank after it.
    if (bolus.isEmpty() && !row.endsWith(QStringLiteral("0.39,, 1.37, 0.11"))) std::abort();
  }
  return 0;
}
