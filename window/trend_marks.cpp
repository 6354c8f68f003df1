// The trend's marks: induction, incision and the user's own, each a square on the time axis at
// the minute it was made, and listed under the chart with its time since Start.
#include <QLabel>
#include <QLocale>
#include <QStringList>
#include <utility>

#include "window/trend_window.h"

namespace velmora {

// The chart draws the squares (window/trend_chart.cpp); the list under it is the window's.
void TrendWindow::buildMarks() {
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
  QStringList listed;
  for (const TrendMark& mark : picture.marks) {
    listed << QString::fromStdString(mark.text) + u' ' + QLocale().toString(mark.minutes, 'f', 1) +
                  QStringLiteral(" min");
  }
  marksList_->setText(QStringLiteral("Marks: ") + listed.join(QStringLiteral(", ")));
  marksList_->setVisible(!listed.isEmpty());
}

}  // namespace velmora
