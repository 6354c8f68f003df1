#include "profiles/icons.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a global function, so it is called outside the namespace.
static void InitIconsResource() {
  Q_INIT_RESOURCE(icons);
}

namespace velmora {

void InitProfileIcons() {
  static const bool done = (InitIconsResource(), true);
  (void)done;
}

QString ProgramIconFile(const QString& name, int size) {
  return QStringLiteral(":/icons/%1/%2.png").arg(name).arg(size);
}

QIcon ProgramIcon(const QString& name) {
  InitProfileIcons();
  QIcon icon;
  for (const int size : kIconSizes) {
    if (size <= kLargestWindowIconSize)
      icon.addFile(ProgramIconFile(name, size), QSize(size, size));
  }
  return icon;
}

}  // namespace velmora
