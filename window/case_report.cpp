// The case report: the record replayed through a session as the programs run it, and what the
// report says of it; window/case_report_pages.cpp lays it out.
#include "window/case_report.h"

#include <QApplication>
#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <string_view>

#include "bedside/bedside_session.h"
#include "bedside/trend_model.h"
#include "engine/totals.h"
#include "platform/formats.h"
#include "profiles/disclaimer.h"
#include "profiles/drug_profile.h"
#include "window/case_report_pages.h"
#include "window/trend_chart.h"

namespace velmora {

namespace {

// The size goes along because a string_view need not end in a null character.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Six significant digits without trailing zeros: 70.0 reads "70", 1.755 reads "1.755", and from a
// million up it turns to an exponent, "1e+06".
QString Number(double value) {
  return QString::number(value, 'g', 6);  // C locale: the point as everywhere
}

// The record replayed: what the report draws and lists.
struct ReplayedCase {
  // Not owned, and null until ProfileOf has found the drug; Describe follows it unchecked.
  const DrugProfile* profile = nullptr;
  std::int64_t untilMs = 0;
  // Filled in two steps: Replay sets the picture and the wake level, Describe the marks.
  ReportChart chart;
  DoseGiven given;
  CaseReport report;
};

// The name must match exactly, case included. Null means no profile has it, which Replay turns
// into its error before anything else uses the profile.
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
  // Only the first of the other models runs beside the drug's own, and ModelsText names that same
  // one. The list must not be empty, as front() has no meaning then.
  setup.second = ModelChoice(kinetics.otherModels.front(), header.eleveldPropofol);
  setup.record = header;
  return setup;
}

// velmora-sim keeps its boluses per kg, as given; the session gives mg or mcg.
CaseRecord InDoseUnits(CaseRecord record) {
  // For a record in mg this is "mg/kg"; a bolus in any other unit passes through unchanged.
  const std::string perKg = record.header.doseUnit + "/kg";
  for (CaseEvent& event : record.events) {
    if (event.kind == CaseEventKind::Bolus && event.unit == perKg) {
      // 2 mg/kg for a patient of 70 kg becomes 140 mg. The unit changes with the value, so
      // converting the record a second time would alter nothing.
      event.value *= record.header.patient.weightKg;
      event.unit = record.header.doseUnit;
    }
  }
  return record;
}

// Looks at each entry rather than the last in the list, so the order of the events does not
// matter. An empty record gives 0, Start itself.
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
  // The instant is the same either way; a zone that is not valid only means it is shown in UTC.
  return zone.isValid() ? at.toTimeZone(zone) : at.toUTC();
}

// "1:02:05" or "2:05" since Start.
QString ElapsedText(std::int64_t ms) {
  // Whole seconds, the rest cut off: 3725999 ms is 3725 s, 1 hour, and 3725 / 60 % 60 leaves 2
  // minutes. The minutes are padded to two digits only when hours stand before them.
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
  // The names of all variants of the default model go inside one pair of brackets, in the order of
  // their index.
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
  // A volume needs a concentration that is both recorded and above zero; otherwise the text ends
  // after the dose per kg.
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
  if (event.kind == CaseEventKind::Mark) return Text(event.text);
  // An event without a unit has no value to show, so its cell stays empty rather than reading "0".
  if (event.unit.empty()) return QString();
  QString text = Number(event.value) + u' ' + Text(event.unit);
  if (!event.typedUnit.empty()) {
    text += QStringLiteral(" (") + Number(event.typedValue) + u' ' + Text(event.typedUnit) + u')';
  }
  return text;
}

QString EventNameText(const CaseEvent& event) {
  const QString name = QString::fromUtf8(EventName(event.kind));
  // A kind with no name still gets a line that can be told apart: number 42 would read "(event
  // 42)".
  return name.isEmpty() ? QStringLiteral("(event %1)").arg(static_cast<int>(event.kind)) : name;
}

void ListEvents(const CaseRecord& record, CaseReport& report) {
  for (const CaseEvent& event : record.events) {
    if (event.kind == CaseEventKind::Row) continue;  // the program's own, not an event given
    const bool clock = HasClock(record.header);
    // Four cells in the order of the heads DrawTable is given for the events. Without a clock the
    // first is empty but still there, or the others would move one column to the left.
    report.events.push_back(
        {clock ? ClockAt(record.header, event.ms).toString(QStringLiteral("HH:mm:ss")) : QString(),
         ElapsedText(event.ms), EventNameText(event), EventValueText(event)});
  }
}

void ListConcentrations(const ReplayedCase& c, CaseReport& report) {
  for (const TrendChartRow& row : TrendChartRowsOf(*c.profile)) {
    const std::vector<TrendVariant>& variants = c.chart.picture.models[row.model];
    // The chart may have rows for variants this run's picture does not hold; they are left out of
    // the table, and the check keeps the index below within the list.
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
  // From here on the replay uses the converted copy. `given` stays as recorded, and the callers
  // pass that same record to Describe.
  const CaseRecord record = InDoseUnits(given);
  // Never before its last entry: an Abort between two ticks is reported with its time.
  c.untilMs = std::max(untilMs.value_or(0), LastEntryMs(record));
  BedsideSession session(SetupOf(*c.profile, record.header));
  // The same moment twice: as time since Start and as wall-clock time, which must agree.
  const SessionChange change =
      session.Resume(record, c.untilMs, record.header.wallStartMs + c.untilMs);
  if (change.fault) {
    error = QString::fromStdString(*change.fault);
    return std::nullopt;
  }
  TrendModel trend;
  trend.SetRun(session.run());
  // The session and the trend end with this function, so what the report needs of them is put into
  // `c` here.
  c.chart.picture = trend.Picture();
  c.chart.wakeLevel = trend.wakeLevel();
  // Taken from the session's record, not from `given`, whose boluses may still be per kg.
  c.given = DoseSinceStart(session.run().record(), c.untilMs);
  return c;
}

// The events the reader looks for on the curves: each but rates, boluses (marked by the chart
// itself), rows and Start, as a line across the plot with its name.
std::vector<ChartMark> MarksOf(const CaseRecord& record) {
  std::vector<ChartMark> marks;
  for (const CaseEvent& event : record.events) {
    switch (event.kind) {
      case CaseEventKind::Start:
      case CaseEventKind::Rate:
      case CaseEventKind::Bolus:
      case CaseEventKind::Row:
        break;
      // A kind not listed above gets a line on the chart by default, so a new kind that should
      // stay off the curves has to be added to the cases.
      default:
        // The chart's axis is in minutes: 90000 ms is 1.5. The cast comes before the division, or
        // the part of a minute would be lost. A Mark without text falls back on its kind's name.
        marks.push_back({static_cast<double>(event.ms) / 60000,
                         event.kind == CaseEventKind::Mark && !event.text.empty()
                             ? Text(event.text)
                             : EventNameText(event)});
    }
  }
  return marks;
}

QString StartText(const CaseHeader& h) {
  if (!HasClock(h)) return QStringLiteral("a velmora-sim run, on no clock: times are from Start");
  return ClockAt(h, 0).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
         (h.timeZone.empty() ? QStringLiteral(" UTC")
                             : QStringLiteral(" (") + Text(h.timeZone) + u')');
}

// Needs a `c` that Replay returned. `record` is the one as given, so a bolus recorded per kg is
// listed per kg, while the total given and the curves come from the converted copy.
void Describe(const CaseRecord& record, ReplayedCase& c) {
  const CaseHeader& h = record.header;
  CaseReport& r = c.report;
  r.title = (c.profile->drug == Drug::Propofol ? QStringLiteral("Propofol")
                                               : QStringLiteral("Remifentanil")) +
            QStringLiteral(" case report");
  // The pages print these in the order they stand here.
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
  c.chart.marks = MarksOf(record);
  r.disclaimer = QString::fromLatin1(kDisclaimerFirstLine);
}

}  // namespace

CaseReportMaking MakeCaseReport(const CaseRecord& record, std::optional<std::int64_t> untilMs) {
  CaseReportMaking making;
  std::optional<ReplayedCase> c = Replay(record, untilMs, making.error);
  // On failure `report` stays unset and `error` says why; on success `error` stays empty.
  if (!c) return making;
  Describe(record, *c);
  making.report = c->report;
  return making;
}

QString WriteCaseReport(const CaseRecord& record, const QString& fileName,
                        std::optional<std::int64_t> untilMs) {
  QString error;
  std::optional<ReplayedCase> c = Replay(record, untilMs, error);
  // The text returned is the only sign of failure, so each way out but the last must return one
  // that is not empty.
  if (!c) return error;
  Describe(record, *c);
  if (!PrintCaseReport(c->report, c->chart, *c->profile, fileName, Text(record.header.program))) {
    return QStringLiteral("%1 cannot be written.").arg(fileName);
  }
  return QString();
}

std::unique_ptr<QApplication> ReportApplicationIfNone() {
  // Null here means an application already exists, not a failure. Otherwise the caller owns the
  // new one and must keep it alive while the report is drawn.
  if (QCoreApplication::instance() != nullptr) return nullptr;
  // Must come before the QApplication is made, which reads the variable as it is constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps a reference to argc and the argv pointer for as long as it lives, so these
  // must outlast this call; locals on the stack would be gone when it returns.
  static int argc = 1;
  static char name[] = "velmora-sim";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

}  // namespace velmora
