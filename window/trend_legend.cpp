#include "window/trend_legend.h"

#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsTextItem>
#include <QLegend>
#include <cmath>

namespace velmora {

namespace {

constexpr int kGapToPlot = 8;

// What the visible entries take, in the chart's coordinates: each label's parent is its entry,
// the line in its series' style and the name.
QRectF EntriesRect(const QChart* chart) {
  QRectF entries;
  QList<QGraphicsItem*> items = chart->legend()->childItems();
  while (!items.isEmpty()) {
    QGraphicsItem* item = items.takeFirst();
    if (!item->isVisible()) continue;
    items += item->childItems();
    if (qgraphicsitem_cast<QGraphicsTextItem*>(item) != nullptr && item->parentItem()) {
      entries |= chart->mapRectFromScene(item->parentItem()->sceneBoundingRect());
    }
  }
  return entries;
}

}  // namespace

void LayOutLegendInColumns(QChart* chart, const QMargins& margins) {
  QLegend* legend = chart->legend();
  const QRectF area = chart->rect();
  if (area.isEmpty()) return;
  if (legend->isAttachedToChart()) {
    legend->detachFromChart();
    // Detached, the alignment orders the columns: from the left, each entry flush with its
    // column's left edge.
    legend->setAlignment(Qt::AlignLeft);
    // A detached legend starts a new column by its entries' height counted from the chart's
    // top, not from its own: its rectangle starts there, with equal room above and below.
    legend->layout()->setContentsMargins(0, margins.top(), 0, margins.top());
  }
  // Wide enough first that no name is shortened, to learn how wide its columns are.
  legend->setGeometry(QRectF(0, 0, area.width(), area.height()));
  const qreal width = std::ceil(EntriesRect(chart).width());
  legend->setGeometry(QRectF(area.width() - margins.right() - width, 0, width, area.height()));
  chart->setMargins(QMargins(margins.left(), margins.top(),
                             margins.right() + static_cast<int>(width) + kGapToPlot,
                             margins.bottom()));
}

}  // namespace velmora
