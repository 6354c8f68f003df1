#include "platform/faces.h"

#include <QStyle>
#include <QStyleFactory>
#include <memory>

namespace velmora {

QPalette DesignedFaces() {
  // Fusion's own palette is the light one Qt falls back on, whatever the desktop's theme: the
  // windows look the same as on a desktop without a theme, as in their screenshots.
  static const QPalette faces = [] {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion->standardPalette();
    // Every role is the window's own, none left to follow the application's palette.
    palette.setResolveMask(~QPalette::ResolveMask(0));
    return palette;
  }();
  return faces;
}

void UseDesignedFaces(QWidget* window) {
  window->setPalette(DesignedFaces());
}

}  // namespace velmora
