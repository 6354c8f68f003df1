// The trend chart's legend in as many columns as the chart's height needs. Qt Charts lays an
// attached legend out in one column and cuts the entries that the height does not hold (with a
// plan listed under the chart, everything after "Eleveld plasma", in the saved picture too).
#pragma once

#include <QMargins>

class QChart;

namespace velmora {

// Lays the legend out at the chart's right edge, inside `margins` (the chart's own, as Qt
// Charts gives them), each entry whole, in columns; the plot keeps what is left beside it.
// Again whenever the chart's size or an entry's name changes.
void LayOutLegendInColumns(QChart* chart, const QMargins& margins);

}  // namespace velmora
