// Reading back what a program wrote to its data file, and a disk that fills up under it.
#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <limits>

#include "platform/text_file.h"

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

// The disk under every data file while it lives, with `room` bytes left: a write that does not
// fit is cut short at the last byte that does, and the next one fails as a full disk does. Set
// `room` to give space back; cutting a file back gives none here.
class FakeDisk {
 public:
  static constexpr std::size_t kPlenty = std::numeric_limits<std::size_t>::max();

  explicit FakeDisk(std::size_t bytes) : room(bytes) {}

  std::size_t room;

 private:
  ScopedWriteCall write_{[this](int fd, const void* data, std::size_t size) -> ssize_t {
    if (room == 0) {
      errno = ENOSPC;
      return -1;
    }
    const ssize_t written = ::write(fd, data, std::min(size, room));
    if (written > 0) room -= std::size_t(written);
    return written;
  }};
};

}  // namespace velmora::testing
