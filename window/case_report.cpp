// The case report: the record replayed through a session as the programs run it, its trend
// drawn by the trend's own chart, and all of it laid out on A4 pages by Qt's PDF writer.
#include "window/case_report.h"

#include <QApplication>
#include <QChart>
#include <QDateTime>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTimeZone>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "bedside/bedside_session.h"
#include "bedside/trend_model.h"
#include "engine/totals.h"
#include "platform/formats.h"
#include "profiles/disclaimer.h"
#include "profiles/drug_profile.h"
#include "window/trend_chart.h"
#include "window/trend_colours.h"

namespace velmora {

namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Number(double value) {
  return QString::number(value, 'g', 6);  // C locale: the point as everywhere
}

// The record replayed: what the report draws and lists.
struct ReplayedCase {
  const DrugProfile* profile = nullptr;
  std::int64_t untilMs = 0;
  TrendPicture picture;
  double wakeLevel = 1.0;
  DoseGiven given;
  CaseReport report;
};

const DrugProfile* ProfileOf(const CaseHeader& header) {
  for (const DrugProfile* profile : {&PropofolProfile(), &RemifentanilProfile()}) {
    if (profile->kinetics().name == header.drug) return profile;
  }
  return nullptr;
}

// The programs' rows: the drug's model in its variants, the other model beside them.
SessionSetup SetupOf(const DrugProfile& profile, const CaseHeader& header) {
  const DrugKinetics& kinetics = profile.kinetics();
  SessionSetup setup;
  setup.drug = profile.drug;
  setup.model = ModelChoice(kinetics.defaultModel, header.eleveldPropofol);
  setup.ratePerMinuteFactor = kinetics.ratePerMinuteFactor;
  setup.second = ModelChoice(kinetics.otherModels.front(), header.eleveldPropofol);
  setup.record = header;
  return setup;
}

// velmora-sim keeps its boluses per kg, as given; the session gives mg or mcg.
CaseRecord InDoseUnits(CaseRecord record) {
  const std::string perKg = record.header.doseUnit + "/kg";
  for (CaseEvent& event : record.events) {
    if (event.kind == CaseEventKind::Bolus && event.unit == perKg) {
      event.value *= record.header.patient.weightKg;
      event.unit = record.header.doseUnit;
    }
  }
  return record;
}

std::int64_t LastEntryMs(const CaseRecord& record) {
  std::int64_t last = 0;
  for (const CaseEvent& event : record.events) last = std::max(last, event.ms);
  return last;
}

// A velmora-sim run has no wall clock: its times are from Start alone.
bool HasClock(const CaseHeader& header) {
  return header.wallStartMs != 0 || !header.date.empty();
}

QDateTime ClockAt(const CaseHeader& header, std::int64_t ms) {
  const QTimeZone zone(QByteArray::fromStdString(header.timeZone));
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(header.wallStartMs + ms);
  return zone.isValid() ? at.toTimeZone(zone) : at.toUTC();
}

// "1:02:05" or "2:05" since Start.
QString ElapsedText(std::int64_t ms) {
  const std::int64_t seconds = ms / 1000, hours = seconds / 3600;
  const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                        .arg(seconds / 60 % 60, hours > 0 ? 2 : 1, 10, QChar(u'0'))
                                        .arg(seconds % 60, 2, 10, QChar(u'0'));
  return hours > 0 ? QStringLiteral("%1:").arg(hours) + minutesAndSeconds : minutesAndSeconds;
}

QString PatientText(const PatientRecord& p) {
  return (p.isMale ? QStringLiteral("Male") : QStringLiteral("Female")) + QStringLiteral(", ") +
         Number(p.ageYears) + QStringLiteral(" years, ") + Number(p.heightMetres) +
         QStringLiteral(" m, ") + Number(p.weightKg) + QStringLiteral(" kg");
}

QString ModelsText(const DrugProfile& profile, const CaseHeader& header) {
  const DrugKinetics& kinetics = profile.kinetics();
  QStringList variants;
  for (std::size_t i = 0; i < VariantCount(kinetics.defaultModel); ++i) {
    variants << Text(VariantTitle(kinetics.defaultModel, i));
  }
  QString text = Text(DescribeModel(kinetics.defaultModel).name) + QStringLiteral(" (") +
                 variants.join(QStringLiteral(", ")) + QStringLiteral(") and ") +
                 Text(DescribeModel(kinetics.otherModels.front()).name);
  if (profile.drug == Drug::Propofol) {
    text += header.eleveldPropofol.opioids ? QStringLiteral(" with opioids")
                                           : QStringLiteral(" without opioids");
    text +=
        header.eleveldPropofol.venous ? QStringLiteral(", venous") : QStringLiteral(", arterial");
  }
  return text;
}

QString GivenText(const ReplayedCase& c, const CaseHeader& header) {
  const QString unit = Text(header.doseUnit);
  QString text = FormatFixed2(c.given.dose) + u' ' + unit + QStringLiteral(" (") +
                 FormatFixed2(c.given.perKg) + u' ' + unit + QStringLiteral("/kg)");
  if (header.syringeConcentration && *header.syringeConcentration > 0) {
    text += QStringLiteral(", ") +
            FormatFixed2(VolumeMl(c.given.dose, *header.syringeConcentration)) +
            QStringLiteral(" ml at ") + Number(*header.syringeConcentration) + u' ' + unit +
            QStringLiteral("/ml");
  }
  return text;
}

// A rate typed in ml/h also shows as typed; an event of a kind this program does not know
// shows its name alone.
QString EventValueText(const CaseEvent& event) {
  if (event.unit.empty()) return QString();
  QString text = Number(event.value) + u' ' + Text(event.unit);
  if (!event.typedUnit.empty()) {
    text += QStringLiteral(" (") + Number(event.typedValue) + u' ' + Text(event.typedUnit) + u')';
  }
  return text;
}

QString EventNameText(const CaseEvent& event) {
  const QString name = QString::fromUtf8(EventName(event.kind));
  return name.isEmpty() ? QStringLiteral("(event %1)").arg(static_cast<int>(event.kind)) : name;
}

void ListEvents(const CaseRecord& record, CaseReport& report) {
  for (const CaseEvent& event : record.events) {
    if (event.kind == CaseEventKind::Row) continue;  // the program's own, not an event given
    const bool clock = HasClock(record.header);
    report.events.push_back(
        {clock ? ClockAt(record.header, event.ms).toString(QStringLiteral("HH:mm:ss")) : QString(),
         ElapsedText(event.ms), EventNameText(event), EventValueText(event)});
  }
}

void ListConcentrations(const ReplayedCase& c, CaseReport& report) {
  for (const TrendChartRow& row : TrendChartRowsOf(*c.profile)) {
    const std::vector<TrendVariant>& variants = c.picture.models[row.model];
    if (row.variant >= variants.size()) continue;
    const Concentrations& latest = variants[row.variant].latest;
    report.concentrations.push_back(
        {row.name, FormatFixed2(latest.plasma), FormatFixed2(latest.effect)});
  }
}

std::optional<ReplayedCase> Replay(const CaseRecord& given, std::optional<std::int64_t> untilMs,
                                   QString& error) {
  ReplayedCase c;
  c.profile = ProfileOf(given.header);
  if (c.profile == nullptr) {
    error = QStringLiteral("No drug is called \"%1\".").arg(Text(given.header.drug));
    return std::nullopt;
  }
  const CaseRecord record = InDoseUnits(given);
  // Never before its last entry: an Abort between two ticks is reported with its time.
  c.untilMs = std::max(untilMs.value_or(0), LastEntryMs(record));
  BedsideSession session(SetupOf(*c.profile, record.header));
  const SessionChange change =
      session.Resume(record, c.untilMs, record.header.wallStartMs + c.untilMs);
  if (change.fault) {
    error = QString::fromStdString(*change.fault);
    return std::nullopt;
  }
  TrendModel trend;
  trend.SetRun(session.run());
  c.picture = trend.Picture();
  c.wakeLevel = trend.wakeLevel();
  c.given = DoseSinceStart(session.run().record(), c.untilMs);
  return c;
}

QString StartText(const CaseHeader& h) {
  if (!HasClock(h)) return QStringLiteral("a velmora-sim run, on no clock: times are from Start");
  return ClockAt(h, 0).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
         (h.timeZone.empty() ? QStringLiteral(" UTC")
                             : QStringLiteral(" (") + Text(h.timeZone) + u')');
}

void Describe(const CaseRecord& record, ReplayedCase& c) {
  const CaseHeader& h = record.header;
  CaseReport& r = c.report;
  r.title = (c.profile->drug == Drug::Propofol ? QStringLiteral("Propofol")
                                               : QStringLiteral("Remifentanil")) +
            QStringLiteral(" case report");
  r.facts = {
      {QStringLiteral("Patient"), PatientText(h.patient)},
      {QStringLiteral("Drug"), c.profile->drug == Drug::Propofol ? QStringLiteral("Propofol")
                                                                 : QStringLiteral("Remifentanil")},
      {QStringLiteral("Models"), ModelsText(*c.profile, h)},
      {QStringLiteral("Start"), StartText(h)},
      {QStringLiteral("Reported until"), ElapsedText(c.untilMs) + QStringLiteral(" after Start")},
      {QStringLiteral("Given since Start"), GivenText(c, h)},
      {QStringLiteral("Recorded by"), Text(h.program) + u' ' + Text(h.programVersion)},
  };
  ListConcentrations(c, r);
  ListEvents(record, r);
  r.disclaimer = QString::fromLatin1(kDisclaimerFirstLine);
}

// ---- The pages: A4 in points, painted by the PDF writer ----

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
  void Room(double points) {
    if (y_ + points <= kFooterTop - 16) return;
    writer_.newPage();
    StartPage();
  }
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
};

// The events the reader looks for on the curves: each but rates, boluses (marked by the chart
// itself), rows and Start, as a line across the plot with its name.
struct ChartMark {
  double minutes;
  QString name;
};

std::vector<ChartMark> MarksOf(const CaseRecord& record) {
  std::vector<ChartMark> marks;
  for (const CaseEvent& event : record.events) {
    switch (event.kind) {
      case CaseEventKind::Start:
      case CaseEventKind::Rate:
      case CaseEventKind::Bolus:
      case CaseEventKind::Row:
        break;
      default:
        marks.push_back({static_cast<double>(event.ms) / 60000, EventNameText(event)});
    }
  }
  return marks;
}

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
void DrawChart(Pages& pages, const ReplayedCase& c, const CaseRecord& record, double height) {
  TrendChart trend(*c.profile);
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
  DrawMarks(painter, *trend.chart(), trend.rows().front().plasma, MarksOf(record));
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
  pages.Row(heads, lefts, true);
  pages.Rule();
  for (const QStringList& row : rows) pages.Row(row, lefts, false);
  if (rows.empty()) pages.Row({QStringLiteral("None")}, lefts, false);
}

void DrawReport(Pages& pages, const ReplayedCase& c, const CaseRecord& record) {
  const CaseReport& r = c.report;
  pages.Line(r.title, ReportFont(17, true), 26);
  pages.Skip(4);
  DrawFacts(pages, r);
  pages.Skip(8);
  DrawChart(pages, c, record, 300);
  const QString unit = c.profile->concentrationUnit;
  DrawTable(pages, QStringLiteral("Last concentrations (") + unit + u')',
            {QStringLiteral("Row"), QStringLiteral("Plasma"), QStringLiteral("Effect site")},
            r.concentrations, {0, 130, 230});
  DrawTable(pages, QStringLiteral("Events"),
            {QStringLiteral("Time"), QStringLiteral("Since Start"), QStringLiteral("Event"),
             QStringLiteral("Value")},
            r.events, {0, 70, 150, 240});
}

}  // namespace

CaseReportMaking MakeCaseReport(const CaseRecord& record, std::optional<std::int64_t> untilMs) {
  CaseReportMaking making;
  std::optional<ReplayedCase> c = Replay(record, untilMs, making.error);
  if (!c) return making;
  Describe(record, *c);
  making.report = c->report;
  return making;
}

QString WriteCaseReport(const CaseRecord& record, const QString& fileName,
                        std::optional<std::int64_t> untilMs) {
  QString error;
  std::optional<ReplayedCase> c = Replay(record, untilMs, error);
  if (!c) return error;
  Describe(record, *c);
  QPdfWriter writer(fileName);
  writer.setResolution(kResolution);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setTitle(c->report.title);
  writer.setCreator(Text(record.header.program));
  Pages pages(writer, c->report.disclaimer);
  if (!pages.Begin()) return QStringLiteral("%1 cannot be written.").arg(fileName);
  DrawReport(pages, *c, record);
  if (!pages.End()) return QStringLiteral("%1 cannot be written.").arg(fileName);
  return QString();
}

std::unique_ptr<QApplication> ReportApplicationIfNone() {
  if (QCoreApplication::instance() != nullptr) return nullptr;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "velmora-sim";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

}  // namespace velmora
