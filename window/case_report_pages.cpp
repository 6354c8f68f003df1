// The case report's pages: A4 in points, painted by Qt's PDF writer, the trend's own chart
// scaled onto the first.
#include "window/case_report_pages.h"

#include <QChart>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "window/trend_chart.h"
#include "window/trend_colours.h"

namespace velmora {

namespace {

constexpr double kPageWidth = 595, kPageHeight = 842, kMargin = 42;
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
constexpr double kFooterTop = kPageHeight - kMargin;
constexpr int kResolution = 300;  // dots per inch; the painter draws in points
// The chart is laid out at the size of a trend window's view, then scaled onto the page.
const QSizeF kChartScene(780, 460);

// The writer turns points into its dots, and the painter's scale would take them again.
QFont ReportFont(double points, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points * 72.0 / kResolution);
  font.setBold(bold);
  // Spaced at all, the letters keep apart: no "ff" ligature, so that "Effect" is found in the
  // text a reader searches.
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.001);
  return font;
}

class Pages {
 public:
  Pages(QPdfWriter& writer, const QString& footer) : writer_(writer), footer_(footer) {}
  bool Begin() {
    if (!painter_.begin(&writer_)) return false;
    StartPage();
    return true;
  }
  bool End() { return painter_.end(); }
  QPainter& painter() { return painter_; }
  double y() const { return y_; }
  void Skip(double points) { y_ += points; }
  // A new page unless `points` still fit on this one.
  // A table's heads come again at the top of each page it runs on to.
  void Room(double points) {
    if (y_ + points <= kFooterTop - 16) return;
    writer_.newPage();
    StartPage();
    if (!heads_.isEmpty()) Heads();
  }
  void TableHeads(const QStringList& heads, const std::vector<double>& lefts) {
    heads_ = heads;
    headLefts_ = lefts;
    Heads();
  }
  void TableEnd() { heads_.clear(); }
  void Line(const QString& text, const QFont& font, double height) {
    Room(height);
    painter_.setFont(font);
    painter_.drawText(QRectF(kMargin, y_, kContentWidth, height), Qt::AlignLeft | Qt::AlignVCenter,
                      text);
    y_ += height;
  }
  // One row of cells at the given left edges, the first `bold` ones in bold.
  void Row(const QStringList& cells, const std::vector<double>& lefts, bool bold) {
    constexpr double kHeight = 14;
    Room(kHeight);
    painter_.setFont(ReportFont(9, bold));
    for (qsizetype i = 0; i < cells.size() && i < static_cast<qsizetype>(lefts.size()); ++i) {
      const double left = kMargin + lefts[static_cast<std::size_t>(i)];
      const double right = i + 1 < static_cast<qsizetype>(lefts.size())
                               ? kMargin + lefts[static_cast<std::size_t>(i) + 1]
                               : kMargin + kContentWidth;
      painter_.drawText(QRectF(left, y_, right - left - 4, kHeight),
                        Qt::AlignLeft | Qt::AlignVCenter, cells[i]);
    }
    y_ += kHeight;
  }
  void Heads() {
    Row(heads_, headLefts_, true);
    Rule();
  }
  void Rule() {
    painter_.setPen(QPen(QColor(160, 160, 160), 0.5));
    painter_.drawLine(QPointF(kMargin, y_), QPointF(kMargin + kContentWidth, y_));
    painter_.setPen(Qt::black);
    y_ += 3;
  }

 private:
  void StartPage() {
    ++page_;
    if (page_ == 1) painter_.scale(kResolution / 72.0, kResolution / 72.0);
    painter_.setPen(Qt::black);
    painter_.setFont(ReportFont(8));
    painter_.drawText(QRectF(kMargin, kFooterTop, kContentWidth, 14),
                      Qt::AlignLeft | Qt::AlignVCenter, footer_);
    painter_.drawText(QRectF(kMargin, kFooterTop, kContentWidth, 14),
                      Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page %1").arg(page_));
    y_ = kMargin;
  }

  QPdfWriter& writer_;
  QString footer_;
  QPainter painter_;
  int page_ = 0;
  double y_ = kMargin;
  QStringList heads_;
  std::vector<double> headLefts_;
};

void DrawMarks(QPainter& painter, QChart& chart, QLineSeries* along,
               const std::vector<ChartMark>& marks) {
  const QRectF plot = chart.plotArea();
  painter.save();
  painter.setFont(ReportFont(14));
  for (const ChartMark& mark : marks) {
    const double x = chart.mapToPosition(QPointF(mark.minutes, 0), along).x();
    if (x < plot.left() - 0.5 || x > plot.right() + 0.5) continue;
    painter.setPen(QPen(QColor(90, 90, 90), 1.2, Qt::DashLine));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter.setPen(QColor(60, 60, 60));
    painter.drawText(QRectF(x + 3, plot.top() + 2, 160, 16), Qt::AlignLeft | Qt::AlignTop,
                     mark.name);
  }
  painter.restore();
}

// The trend's chart as the window draws it, on a light ground, scaled into `target`.
void DrawChart(Pages& pages, const ReportChart& c, const DrugProfile& profile, double height) {
  TrendChart trend(profile);
  QGraphicsScene scene;
  scene.addItem(trend.chart());  // the scene owns it
  trend.Colour(ChartColoursFor(QPalette(Qt::black, Qt::white)));
  trend.chart()->setAnimationOptions(QChart::NoAnimation);
  trend.chart()->setGeometry(QRectF(QPointF(0, 0), kChartScene));
  trend.Draw(c.picture, c.wakeLevel);
  pages.Room(height);
  const QRectF target(kMargin, pages.y(), kContentWidth, height);
  QPainter& painter = pages.painter();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(target.topLeft());
  painter.scale(target.width() / kChartScene.width(), target.height() / kChartScene.height());
  scene.render(&painter, QRectF(QPointF(0, 0), kChartScene), QRectF(QPointF(0, 0), kChartScene));
  DrawMarks(painter, *trend.chart(), trend.rows().front().plasma, c.marks);
  painter.restore();
  pages.Skip(height);
}

void DrawFacts(Pages& pages, const CaseReport& r) {
  for (const auto& [name, value] : r.facts) pages.Row({name, value}, {0, 110}, false);
}

void DrawTable(Pages& pages, const QString& title, const QStringList& heads,
               const std::vector<QStringList>& rows, const std::vector<double>& lefts) {
  pages.Skip(8);
  pages.Room(48);
  pages.Line(title, ReportFont(11, true), 18);
  pages.TableHeads(heads, lefts);
  for (const QStringList& row : rows) pages.Row(row, lefts, false);
  if (rows.empty()) pages.Row({QStringLiteral("None")}, lefts, false);
  pages.TableEnd();
}

void DrawReport(Pages& pages, const CaseReport& r, const ReportChart& chart,
                const DrugProfile& profile) {
  pages.Line(r.title, ReportFont(17, true), 26);
  pages.Skip(4);
  DrawFacts(pages, r);
  pages.Skip(8);
  DrawChart(pages, chart, profile, 300);
  const QString unit = profile.concentrationUnit;
  DrawTable(pages, QStringLiteral("Last concentrations (") + unit + u')',
            {QStringLiteral("Row"), QStringLiteral("Plasma"), QStringLiteral("Effect site")},
            r.concentrations, {0, 130, 230});
  DrawTable(pages, QStringLiteral("Events"),
            {QStringLiteral("Time"), QStringLiteral("Since Start"), QStringLiteral("Event"),
             QStringLiteral("Value")},
            r.events, {0, 70, 150, 240});
}

}  // namespace

bool PrintCaseReport(const CaseReport& report, const ReportChart& chart, const DrugProfile& profile,
                     const QString& fileName, const QString& creator) {
  QPdfWriter writer(fileName);
  writer.setResolution(kResolution);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setTitle(report.title);
  writer.setCreator(creator);
  Pages pages(writer, report.disclaimer);
  if (!pages.Begin()) return false;
  DrawReport(pages, report, chart, profile);
  return pages.End();
}

}  // namespace velmora
