// The trend window's chart follows the desktop's theme: its colours come from the window's
// palette, with the curves' colours picked to stand out from whatever background that gives.
#pragma once

#include <QColor>
#include <QPalette>
#include <cstddef>

namespace velmora {

struct ChartColours {
  QColor background;  // behind the plot, the axes and the legend
  QColor ink;         // axis labels and titles, legend texts
  QColor grid;
  QColor axisLine;
  QColor levelLine;  // the wake-up level
  QColor errorText;  // a refused wake-up level, on the window's face
};

ChartColours ChartColoursFor(const QPalette& palette);

// Variant i's curve colour on `background`; its projections are a lighter shade of it.
QColor VariantCurveColour(std::size_t i, const QColor& background);
QColor ProjectionColour(std::size_t i, const QColor& background);

}  // namespace velmora
