/*
 * Builds and colours what the charts have in common, and writes a chart view to an image file. A
 * series is added in black and recoloured later through its pen, so building and theming are
 * separate steps. Saving goes from the dialog's filter to the file name's suffix, then to
 * SaveChartImage, which draws vectors or grabs pixels. The last name used belongs to the caller
 * and is updated through a reference.
 */
#include "window/chart_parts.h"

#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QSvgGenerator>
#include <QValueAxis>

#include "platform/services.h"
#include "window/trend_colours.h"

namespace velmora {

QLineSeries* AddLineSeries(QChart* chart, const QString& name, Qt::PenStyle style, qreal width) {
  auto* series = new QLineSeries(chart);
  series->setName(name);
  QPen pen(Qt::black, width, style);
  // Qt's default square cap runs half a pen width past each end, which would narrow the gaps of a
  // dashed line.
  pen.setCapStyle(Qt::FlatCap);
  series->setPen(pen);
  // The chart owns the series from here; no axis is attached, which is left to the caller.
  chart->addSeries(series);
  return series;
}

void SetPenColour(QXYSeries* series, const QColor& colour) {
  // Changes a copy of the pen, so that width, style and cap stay.
  QPen pen = series->pen();
  pen.setColor(colour);
  series->setPen(pen);
}

void ColourAxis(QValueAxis* axis, const ChartColours& colours) {
  axis->setLabelsColor(colours.ink);
  axis->setTitleBrush(colours.ink);
  axis->setGridLineColor(colours.grid);
  axis->setLinePenColor(colours.axisLine);
}

bool SaveChartImage(QChartView& view, const QString& title, const QString& fileName, bool svg) {
  if (svg) {
    QSvgGenerator generator;
    generator.setFileName(fileName);
    generator.setSize(view.size());
    // The same size as the image, so one unit of the drawing is one pixel of the view.
    generator.setViewBox(QRect(QPoint(0, 0), view.size()));
    generator.setTitle(title);
    QPainter painter;
    if (!painter.begin(&generator)) return false;
    view.render(&painter);
    return painter.end();
  }
  return view.grab().save(fileName, "PNG");
}

// The format is the chosen filter's, and the name carries its suffix: "x.jpg" saved as PNG
// becomes "x.jpg.png" rather than a PNG under a name that says otherwise.
void AskAndSaveChartImage(QWidget* owner, QChartView& view, QString& lastName) {
  static const QString kPng = QStringLiteral("PNG image (*.png)");
  static const QString kSvg = QStringLiteral("SVG drawing (*.svg)");
  SaveDialogRequest request;
  request.title = QStringLiteral("Save image");
  request.nameFilters = {kPng, kSvg};
  request.defaultSuffix = QStringLiteral("png");
  request.initialFileName = lastName;
  if (lastName.isEmpty()) request.initialFolder = PicturesFolder();
  QString filter;
  // Points at the local above, which the dialog fills in before saveFile returns.
  request.chosenFilter = &filter;
  request.owner = owner;
  const std::optional<QString> chosen = services().saveFile(request);
  if (!chosen) return;
  const bool svg = filter == kSvg;
  const QString suffix = svg ? QStringLiteral("svg") : QStringLiteral("png");
  QString name = *chosen;
  // "plot" becomes "plot.png", while "plot.PNG" stays as it is.
  if (QFileInfo(name).suffix().compare(suffix, Qt::CaseInsensitive) != 0) name += u'.' + suffix;
  // Set before the save, so a name that failed is still offered next time.
  lastName = name;
  if (!SaveChartImage(view, owner->windowTitle(), name, svg)) {
    services().messageBox(QStringLiteral("The image could not be saved to\n%1").arg(name),
                          owner->windowTitle(), MsgButtons::Ok, MsgIcon::Stop);
  }
}

}  // namespace velmora
