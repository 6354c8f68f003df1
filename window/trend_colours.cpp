#include "window/trend_colours.h"

#include <iterator>

#include "platform/faces.h"

namespace velmora {

namespace {

// Okabe and Ito's palette, told apart with every common colour-vision deficiency. Each variant
// has a deep and a light shade of one hue: the deep ones stand out on light backgrounds, the
// light ones on dark backgrounds. The fourth is the Eleveld model's: Okabe and Ito's reddish
// purple is too pale on white for its lighter projections, so Tol's purple is its deep shade.
struct Shades {
  QColor deep;
  QColor light;
};
const Shades kVariantShades[] = {
    {QColor(0, 114, 178), QColor(86, 180, 233)},    // blue, sky blue
    {QColor(213, 94, 0), QColor(230, 159, 0)},      // vermillion, orange
    {QColor(0, 158, 115), QColor(0, 158, 115)},     // bluish green serves both
    {QColor(170, 68, 153), QColor(204, 121, 167)},  // purple, reddish purple
};

// How much of the curve's colour a projection keeps: plainly lighter, still a line to follow.
constexpr double kProjectionShare = 0.8;

}  // namespace

ChartColours ChartColoursFor(const QPalette& palette) {
  ChartColours colours;
  colours.background = palette.color(QPalette::Base);
  colours.ink = palette.color(QPalette::Text);
  colours.grid = Blend(colours.ink, colours.background, 0.18);
  colours.axisLine = Blend(colours.ink, colours.background, 0.6);
  colours.levelLine = Blend(colours.ink, colours.background, 0.7);
  colours.errorText =
      MoreContrasting(palette.color(QPalette::Window), QColor(160, 0, 0), QColor(255, 138, 128));
  return colours;
}

QColor VariantCurveColour(std::size_t i, const QColor& background) {
  const Shades& shades = kVariantShades[i % std::size(kVariantShades)];
  return MoreContrasting(background, shades.deep, shades.light);
}

QColor ProjectionColour(std::size_t i, const QColor& background) {
  return Blend(VariantCurveColour(i, background), background, kProjectionShare);
}

}  // namespace velmora
