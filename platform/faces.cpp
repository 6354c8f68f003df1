#include "platform/faces.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The light palette Qt uses on a desktop that sets none, so that the windows look as on such a
// desktop, as in their screenshots, wherever they run. Qt's styles hand out the desktop's
// palette instead, so the colours are written out here.
QPalette LightFaces() {
  const QColor face(239, 239, 239);
  const QColor disabledText(190, 190, 190);
  const QColor selection(48, 140, 198);
  QPalette palette(Qt::black, face, face.lighter(150), face.darker(150), face.darker(130),
                   Qt::black, Qt::white);
  palette.setColor(QPalette::Midlight, face.darker(130).lighter(110));
  palette.setColor(QPalette::Shadow, face.darker(150).darker(135));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Active, QPalette::Highlight, selection);
  palette.setColor(QPalette::Inactive, QPalette::Highlight, selection);
  palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
  for (const QPalette::ColorRole role :
       {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, disabledText);
  }
  palette.setColor(QPalette::Disabled, QPalette::Base, face);
  palette.setColor(QPalette::Disabled, QPalette::Dark, QColor(209, 209, 209).darker(110));
  palette.setColor(QPalette::Disabled, QPalette::Shadow, face.darker(150).darker(135).lighter(150));
  QColor placeholder(Qt::black);
  placeholder.setAlpha(128);
  palette.setColor(QPalette::PlaceholderText, placeholder);
  return palette;
}

double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
  return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

}  // namespace

QPalette DesignedFaces() {
  static const QPalette faces = [] {
    QPalette palette = LightFaces();
    // Every role is the window's own, none left to follow the desktop's palette.
    palette.setResolveMask(~QPalette::ResolveMask(0));
    return palette;
  }();
  return faces;
}

void UseDesignedFaces(QWidget* window) {
  window->setPalette(DesignedFaces());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor MoreContrasting(const QColor& face, const QColor& first, const QColor& second) {
  return ContrastRatio(first, face) >= ContrastRatio(second, face) ? first : second;
}

QColor Blend(const QColor& ink, const QColor& face, double share) {
  const auto mix = [share](double a, double b) { return a * share + b * (1 - share); };
  return QColor::fromRgbF(static_cast<float>(mix(ink.redF(), face.redF())),
                          static_cast<float>(mix(ink.greenF(), face.greenF())),
                          static_cast<float>(mix(ink.blueF(), face.blueF())));
}

}  // namespace velmora
