// The trend's marks: induction, incision and the user's own, each a square on the time axis at
// the minute it was made, and listed under the chart with its time since Start.
#include <QChart>
#include <QLabel>
#include <QLocale>
#include <QScatterSeries>
#include <QStringList>
#include <utility>

#include "window/trend_window.h"

namespace velmora {

void TrendWindow::buildMarks() {
  markMarks_ = new QScatterSeries(chart_);
  markMarks_->setName(QStringLiteral("Mark"));
  markMarks_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  markMarks_->setMarkerSize(8);
  chart_->addSeries(markMarks_);
  marksList_ = new QLabel;
  marksList_->setObjectName(QStringLiteral("trendMarks"));
  marksList_->setTextFormat(Qt::PlainText);
  marksList_->setWordWrap(true);
  marksList_->hide();
}

void TrendWindow::setMarks(std::vector<TrendMark> marks) {
  model_.SetMarks(std::move(marks));
  told();
}

// "Marks: Induction 3.5 min, Incision 21 min"
void TrendWindow::drawMarks(const TrendPicture& picture) {
  QList<QPointF> points;
  QStringList listed;
  for (const TrendMark& mark : picture.marks) {
    points.append(QPointF(mark.minutes, 0));
    listed << QString::fromStdString(mark.text) + u' ' + QLocale().toString(mark.minutes, 'f', 1) +
                  QStringLiteral(" min");
  }
  markMarks_->replace(points);
  marksList_->setText(QStringLiteral("Marks: ") + listed.join(QStringLiteral(", ")));
  marksList_->setVisible(!listed.isEmpty());
}

}  // namespace velmora
