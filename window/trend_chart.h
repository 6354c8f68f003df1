// The trend's chart, apart from any window: the curves of each lean-body-mass variant and the
// Eleveld model, their projections, the wake-up level and the bolus marks, drawn from the trend
// model's picture. The trend window shows it in a view; the case report prints it.
#pragma once

#include <QMargins>
#include <QString>
#include <cstddef>
#include <vector>

#include "bedside/trend_model.h"
#include "profiles/drug_profile.h"
#include "window/trend_colours.h"

class QChart;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace velmora {

// One row of the concentrations: a variant of one of the picture's models, and its curves.
struct TrendChartRow {
  std::size_t model = 0;  // in the picture's models
  std::size_t variant = 0;
  QString name;  // "James", "Eleveld"
  QLineSeries* plasma = nullptr;
  QLineSeries* effect = nullptr;
  QLineSeries* ratePlasma = nullptr;
  QLineSeries* rateEffect = nullptr;
  QLineSeries* stoppedEffect = nullptr;
};

// The rows in the order the chart and the main window show them, without their series.
std::vector<TrendChartRow> TrendChartRowsOf(const DrugProfile& profile);

// The Eleveld effect site's BIS is its prediction now: a monitor shows it some tens of seconds
// later, and the name says so.
QString TrendBisCurveName();

class TrendChart {
 public:
  // Builds the chart with its series and axes, empty; the caller's view or scene owns it.
  explicit TrendChart(const DrugProfile& profile);

  QChart* chart() const { return chart_; }
  const std::vector<TrendChartRow>& rows() const { return rows_; }
  QValueAxis* timeAxis() const { return timeAxis_; }

  void Colour(const ChartColours& colours);
  // The picture's curves, axes and boluses, and the wake-up level at `wakeLevel`.
  void Draw(const TrendPicture& picture, double wakeLevel);

 private:
  void DrawCurves(const TrendPicture& picture);
  void DrawLevelAndAxes(const TrendPicture& picture, double wakeLevel);
  void DrawBoluses(const TrendPicture& picture);

  QChart* chart_ = nullptr;
  QMargins margins_;  // Qt Charts' own, before the legend's columns take their room
  QValueAxis* timeAxis_ = nullptr;
  QValueAxis* concentrationAxis_ = nullptr;
  std::vector<TrendChartRow> rows_;
  QLineSeries* levelLine_ = nullptr;
  QScatterSeries* bolusMarks_ = nullptr;
  QScatterSeries* markMarks_ = nullptr;  // the record's marks, on the time axis
  // The Eleveld BIS on its own axis, 0 to 100 at the right; propofol only.
  QLineSeries* bisCurve_ = nullptr;
  QValueAxis* bisAxis_ = nullptr;
};

}  // namespace velmora
