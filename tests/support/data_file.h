// Reading back what a program wrote to its data file.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace velmora::testing {

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The lines of a CR LF file, without their ends; a final line without CR LF is kept as well.
inline QList<QByteArray> CrLfLines(const QByteArray& bytes) {
  QList<QByteArray> lines = bytes.split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  for (QByteArray& line : lines) {
    if (line.endsWith('\r')) line.chop(1);
  }
  return lines;
}

}  // namespace velmora::testing
