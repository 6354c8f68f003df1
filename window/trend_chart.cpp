// The trend's chart: its series, axes and legend, and what a picture puts on them.
#include "window/trend_chart.h"

#include "window/chart_parts.h"

#include <QChart>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <string_view>

#include "window/trend_legend.h"

namespace velmora {

namespace {

// The model's points as the chart takes them.
QList<QPointF> Points(const TrendLine& line) {
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(line.size()));
  for (const TrendPoint& point : line) points.append(QPointF(point.minutes, point.value));
  return points;
}

}  // namespace

// The three lean-body-mass variants the programs show, then the Eleveld model beside them.
std::vector<TrendChartRow> TrendChartRowsOf(const DrugProfile& profile) {
  const auto title = [](DrugModel model, std::size_t variant) {
    const std::string_view name = VariantTitle(model, variant);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
  };
  const DrugKinetics& kinetics = profile.kinetics();
  std::vector<TrendChartRow> rows;
  for (std::size_t i = 0; i < VariantCount(kinetics.defaultModel); ++i) {
    rows.push_back(
        TrendChartRow{.model = 0, .variant = i, .name = title(kinetics.defaultModel, i)});
  }
  rows.push_back(
      TrendChartRow{.model = 1, .variant = 0, .name = title(kinetics.otherModels.front(), 0)});
  return rows;
}

QString TrendBisCurveName() {
  return QStringLiteral("Eleveld BIS, effect site");
}

TrendChart::TrendChart(const DrugProfile& profile) : rows_(TrendChartRowsOf(profile)) {
  chart_ = new QChart;
  chart_->legend()->setAlignment(Qt::AlignRight);
  // Each entry drawn in its series' own line, so that solid plasma, dashed effect site and the
  // projections' styles read apart, not only the colours.
  chart_->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
  timeAxis_ = new QValueAxis(chart_);
  timeAxis_->setTitleText(QStringLiteral("Minutes since Start"));
  timeAxis_->setLabelFormat(QStringLiteral("%.0f"));
  // Ticks at whole, round minutes from Start: evenly spread ticks fall between minutes
  // (15.75 labelled "16") once the run is under way.
  timeAxis_->setTickType(QValueAxis::TicksDynamic);
  timeAxis_->setTickAnchor(0);
  concentrationAxis_ = new QValueAxis(chart_);
  concentrationAxis_->setTitleText(profile.concentrationUnit);
  chart_->addAxis(timeAxis_, Qt::AlignBottom);
  chart_->addAxis(concentrationAxis_, Qt::AlignLeft);
  for (TrendChartRow& row : rows_) {
    row.plasma = AddLineSeries(chart_, row.name + " plasma", Qt::SolidLine, 2);
    row.effect = AddLineSeries(chart_, row.name + " effect site", Qt::DashLine, 2);
  }
  for (TrendChartRow& row : rows_) {
    row.ratePlasma = AddLineSeries(chart_, "Next 20 min at the rate", Qt::SolidLine, 1.5);
    row.rateEffect = AddLineSeries(chart_, QString(), Qt::DashLine, 1.5);
    row.stoppedEffect = AddLineSeries(chart_, "Next 20 min if stopped", Qt::DotLine, 1.5);
  }
  levelLine_ = AddLineSeries(chart_, "Wake-up level", Qt::DashDotLine, 1.5);
  bolusMarks_ = new QScatterSeries(chart_);
  bolusMarks_->setName(QStringLiteral("Bolus"));
  bolusMarks_->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
  bolusMarks_->setMarkerSize(9);
  chart_->addSeries(bolusMarks_);
  markMarks_ = new QScatterSeries(chart_);
  markMarks_->setName(QStringLiteral("Mark"));
  markMarks_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  markMarks_->setMarkerSize(8);
  chart_->addSeries(markMarks_);
  for (QAbstractSeries* series : chart_->series()) {
    series->attachAxis(timeAxis_);
    series->attachAxis(concentrationAxis_);
  }
  if (profile.drug == Drug::Propofol) {
    bisAxis_ = new QValueAxis(chart_);
    // The curve's name is short enough for the legend; its axis says what the prediction is.
    bisAxis_->setTitleText(QStringLiteral("BIS at the effect site, before the monitor's delay"));
    bisAxis_->setRange(0, 100);
    bisAxis_->setLabelFormat(QStringLiteral("%.0f"));
    bisAxis_->setGridLineVisible(false);
    chart_->addAxis(bisAxis_, Qt::AlignRight);
    bisCurve_ = AddLineSeries(chart_, TrendBisCurveName(), Qt::SolidLine, 1.5);
    bisCurve_->setObjectName(QStringLiteral("bisCurve"));
    bisCurve_->attachAxis(timeAxis_);
    bisCurve_->attachAxis(bisAxis_);
  }
  // One legend entry per kind of projection is enough: the colours are the variants'.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    for (QLineSeries* projection :
         {rows_[i].ratePlasma, rows_[i].rateEffect, rows_[i].stoppedEffect}) {
      const bool shown = i == 0 && projection != rows_[i].rateEffect;
      for (QLegendMarker* marker : chart_->legend()->markers(projection)) marker->setVisible(shown);
    }
  }
  // Laid out again whenever the chart's size changes: a view's, a window's, a saved picture's.
  margins_ = chart_->margins();
  QObject::connect(chart_, &QGraphicsWidget::geometryChanged, chart_,
                   [chart = chart_, margins = margins_] { LayOutLegendInColumns(chart, margins); });
}

void TrendChart::Colour(const ChartColours& colours) {
  chart_->setBackgroundBrush(colours.background);
  chart_->legend()->setLabelColor(colours.ink);
  ColourAxis(timeAxis_, colours);
  ColourAxis(concentrationAxis_, colours);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const QColor curve = VariantCurveColour(i, colours.background);
    const QColor projection = ProjectionColour(i, colours.background);
    SetPenColour(rows_[i].plasma, curve);
    SetPenColour(rows_[i].effect, curve);
    for (QLineSeries* s : {rows_[i].ratePlasma, rows_[i].rateEffect, rows_[i].stoppedEffect}) {
      SetPenColour(s, projection);
    }
  }
  SetPenColour(levelLine_, colours.levelLine);
  SetPenColour(bolusMarks_, colours.ink);
  bolusMarks_->setBrush(colours.ink);
  SetPenColour(markMarks_, colours.ink);  // a square, where a bolus is a triangle
  markMarks_->setBrush(colours.ink);
  if (bisCurve_ != nullptr) {
    ColourAxis(bisAxis_, colours);
    SetPenColour(bisCurve_, colours.ink);
  }
}

void TrendChart::Draw(const TrendPicture& picture, double wakeLevel) {
  const QString projected = picture.planned ? QStringLiteral("Next 20 min on the plan")
                                            : QStringLiteral("Next 20 min at the rate");
  if (rows_.front().ratePlasma->name() != projected) {
    rows_.front().ratePlasma->setName(projected);
    LayOutLegendInColumns(chart_, margins_);
  }
  DrawCurves(picture);
  DrawLevelAndAxes(picture, wakeLevel);
  DrawBoluses(picture);
  QList<QPointF> marks;
  for (const TrendMark& mark : picture.marks) marks.append(QPointF(mark.minutes, 0));
  markMarks_->replace(marks);
  if (bisCurve_ != nullptr) bisCurve_->replace(Points(picture.bis));
}

// One redraw per series, not one per point.
void TrendChart::DrawCurves(const TrendPicture& picture) {
  static const TrendVariant kNone;
  for (TrendChartRow& row : rows_) {
    const std::vector<TrendVariant>& variants = picture.models[row.model];
    const TrendVariant& drawn = row.variant < variants.size() ? variants[row.variant] : kNone;
    row.plasma->replace(Points(drawn.plasma));
    row.effect->replace(Points(drawn.effect));
    row.ratePlasma->replace(Points(drawn.projectedPlasma));
    row.rateEffect->replace(Points(drawn.projectedEffect));
    row.stoppedEffect->replace(Points(drawn.stoppedEffect));
  }
}

void TrendChart::DrawLevelAndAxes(const TrendPicture& picture, double wakeLevel) {
  levelLine_->replace(QList<QPointF>{{0, wakeLevel}, {picture.endMinutes, wakeLevel}});
  timeAxis_->setRange(0, picture.endMinutes);
  timeAxis_->setTickInterval(picture.minutesBetweenTicks);
  concentrationAxis_->setRange(0, picture.concentrationTop);
  concentrationAxis_->applyNiceNumbers();
}

// At the start of the tick each acted in, on the time axis.
void TrendChart::DrawBoluses(const TrendPicture& picture) {
  QList<QPointF> marks;
  for (const double minutes : picture.bolusMinutes) marks.append(QPointF(minutes, 0));
  bolusMarks_->replace(marks);
}

}  // namespace velmora
