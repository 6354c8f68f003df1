// What the program's charts share: a line series added in black (the theme colours it later),
// a series' or an axis's colours, and the image of a chart view saved as PNG or SVG, asked for
// in a save dialog.
#pragma once

#include <QColor>
#include <QString>
#include <Qt>

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
class QWidget;
class QXYSeries;

namespace velmora {

struct ChartColours;

QLineSeries* AddLineSeries(QChart* chart, const QString& name, Qt::PenStyle style, qreal width);
void SetPenColour(QXYSeries* series, const QColor& colour);
void ColourAxis(QValueAxis* axis, const ChartColours& colours);

// The view as it is on the screen, titled `title`; false when the file could not be written.
bool SaveChartImage(QChartView& view, const QString& title, const QString& fileName, bool svg);
// Asks where (PNG or SVG, the name offered the last one saved) and saves there; a failure is
// told in a box owned by `owner`.
void AskAndSaveChartImage(QWidget* owner, QChartView& view, QString& lastName);

}  // namespace velmora
