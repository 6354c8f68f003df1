// velmora-sim --replay: a case record the programs wrote, read back and run again, its late
// corrections applied. Its patient, models, rates and boluses make the options of a --model all
// run; its events and marks print as they acted; and its data file is written again from the same
// ticks, with the texts the record kept (the header lines, the time zone and the locale's time
// format) where the model has none.
#include <langinfo.h>

#include <QApplication>
#include <QByteArray>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/sim.h"
#include "bedside/case_record.h"
#include "window/case_report.h"
#include "window/log_row.h"

namespace velmora::sim {

namespace {

// Why a record that reads is still refused, at the line that says it.
struct RecordRefusal {
  std::size_t line;
  std::string reason;
};

const DrugKinetics& KineticsNamed(const CaseHeader& header) {
  for (const DrugKinetics& kinetics : kDrugKinetics) {
    if (kinetics.name == header.drug) return kinetics;
  }
  throw RecordRefusal{1, "no drug is called \"" + header.drug + "\""};
}

// The last tick the record reached: the one its last entry falls in or ends.
std::int64_t DurationSeconds(const CaseRecord& record) {
  std::int64_t last = 0;
  for (const CaseEvent& event : record.events) last = std::max(last, event.ms);
  return last / kTickMs * kTickSeconds;
}

// Boluses at one tick's start act together, their doses added before they are made per kg, as
// the programs give them; one inside a tick acts alone. One kept per kg, as velmora-sim gives
// them, acts as given.
void AddBolus(SimOptions& options, const CaseEvent& event, bool perKg,
              std::optional<std::int64_t>& lastAt, double& lastDose) {
  const double at = static_cast<double>(event.ms) / 1000;
  if (perKg) {
    lastAt = -1;  // no entry's time: the next bolus does not join it
    options.boluses.push_back({at, event.value});
    return;
  }
  if (lastAt == event.ms && event.ms % kTickMs == 0) {
    lastDose += event.value;
    options.boluses.back().dosePerKg = lastDose / options.patient.weightKg;
    return;
  }
  lastAt = event.ms;
  lastDose = event.value;
  options.boluses.push_back({at, event.value / options.patient.weightKg});
}

bool UnitIsTheRecords(const CaseEvent& event, const CaseHeader& h) {
  const bool perKg = event.unit == h.doseUnit + "/kg";
  switch (event.kind) {
    case CaseEventKind::Correction:
      return event.corrects == CaseEventKind::Rate ? event.unit == h.rateUnit
                                                   : event.unit == h.doseUnit || perKg;
    case CaseEventKind::Rate:
      return event.unit == h.rateUnit;
    case CaseEventKind::Bolus:
      return event.unit == h.doseUnit || perKg;
    case CaseEventKind::Syringe:
      return event.unit == "ml";
    default:
      return true;
  }
}

// Each line's unit, as written: a line a reader refuses is named by its number.
void CheckUnits(const CaseRecord& record) {
  for (std::size_t i = 0; i < record.events.size(); ++i) {
    const CaseEvent& event = record.events[i];
    if (!UnitIsTheRecords(event, record.header)) {
      throw RecordRefusal{LineOfEvent(i), "the unit \"" + event.unit + "\" is not the record's"};
    }
  }
}

// Of the record as its corrections leave it.
SimOptions OptionsOf(const CaseRecord& record) {
  const CaseHeader& h = record.header;
  const DrugKinetics& kinetics = KineticsNamed(h);
  const std::optional<DrugModel> model = FindModelNamed(kinetics.drug, h.model);
  if (!model) throw RecordRefusal{1, "no " + h.drug + " model is called \"" + h.model + "\""};
  SimOptions options;
  options.drug = kinetics.drug;
  options.model = ModelChoice(*model, h.eleveldPropofol);
  options.allModels = h.allModels;
  options.ratePerMinuteFactor = kinetics.ratePerMinuteFactor;
  options.patient = h.patient;
  std::optional<std::int64_t> bolusAt;
  double bolusDose = 0;
  for (std::size_t i = 0; i < record.events.size(); ++i) {
    const CaseEvent& event = record.events[i];
    const bool rate = event.kind == CaseEventKind::Rate;
    const bool perKg = event.kind == CaseEventKind::Bolus && event.unit == h.doseUnit + "/kg";
    if (rate) {
      options.rates.push_back({static_cast<double>(event.ms) / 1000, event.value});
    } else if (event.kind == CaseEventKind::Bolus) {
      AddBolus(options, event, perKg, bolusAt, bolusDose);
    }
  }
  options.durationSeconds = DurationSeconds(record);
  return options;
}

// "62.517": milliseconds as seconds with three decimals.
std::string SecondsText(std::int64_t ms) {
  std::string text = std::to_string(ms / 1000) + ".";
  const std::string fraction = std::to_string(1000 + ms % 1000);
  return text + fraction.substr(1);
}

// A mark's text as one CSV field: quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string field = "\"";
  for (const char c : text) field += c == '"' ? std::string("\"\"") : std::string(1, c);
  return field + '"';
}

// The events as they acted, corrections applied.
int PrintEvents(const CaseRecord& record, std::ostream& out, std::ostream& err) {
  std::string csv = "time_s,event,value\n";
  for (const CaseEvent& event : record.events) {
    if (event.kind == CaseEventKind::Row) continue;  // the program's own, not an event given
    csv += SecondsText(event.ms) + "," + EventName(event.kind) + ",";
    if (event.kind == CaseEventKind::Rate || event.kind == CaseEventKind::Bolus ||
        event.kind == CaseEventKind::Syringe) {
      AppendNumber(csv, event.value);
    }
    if (event.kind == CaseEventKind::Mark) csv += CsvField(event.text);
    csv += '\n';
  }
  return WriteOut(csv, out, err);
}

// The rows' times are the wall-clock times where the program ran: its time zone, and its
// locale's time format with that locale's AM and PM.
void TakeTheRecordsClock(const CaseHeader& h) {
  if (!h.timeZone.empty()) setenv("TZ", h.timeZone.c_str(), 1);
  tzset();
  if (std::setlocale(LC_TIME, h.timeLocale.c_str()) == nullptr ||
      h.timeFormat != nl_langinfo(T_FMT)) {
    throw RecordRefusal{1, "its times need the locale " + h.timeLocale + " with the time format " +
                               h.timeFormat + ", which this system does not have"};
  }
}

// The rows of a --model all run at the record's row times, in the window's texts.
std::string DataRows(const CaseRecord& record, const SimOptions& options) {
  std::vector<ModelChoice> models = ChosenModels(options);
  std::vector<InfusionRecord> records;
  std::vector<ModelRun> runs(models.size());
  for (const ModelChoice& model : models) records.push_back(RecordOf(options, model));
  std::vector<double> tickDoses(records.front().ticks(), 0);
  for (const CaseEvent& e : record.events) {
    const auto tick = static_cast<std::size_t>(e.ms / kTickMs);
    if (e.kind == CaseEventKind::Bolus && tick < tickDoses.size()) tickDoses[tick] += e.value;
  }
  const QDateTime start = QDateTime::fromMSecsSinceEpoch(record.header.wallStartMs);
  std::string text;
  std::size_t done = 0;
  std::vector<TickConcentrations> last(models.size());
  double rate = 0;
  double bolusSinceRow = 0;
  for (const CaseEvent& e : record.events) {
    if (e.kind != CaseEventKind::Row) continue;
    const auto end = static_cast<std::size_t>(e.ms / kTickMs);
    for (; done < end && done < tickDoses.size(); ++done) {
      for (std::size_t m = 0; m < models.size(); ++m) {
        Replay(runs[m], records[m], done, done + 1,
               [&](std::size_t, const TickInput& input, const TickConcentrations& c) {
                 rate = input.EndRate();
                 last[m] = c;
               });
      }
      bolusSinceRow += tickDoses[done];
    }
    const DataRowFigures row{.standsFor = start.addMSecs(e.ms),
                             .rate = rate,
                             .concentrations = last[0],
                             .bolusSinceRow = bolusSinceRow,
                             .second = models.size() > 1 ? last[1] : TickConcentrations{}};
    text += DataRowText(row).toLocal8Bit().toStdString() + "\r\n";
    bolusSinceRow = 0;
  }
  return text;
}

int PrintDataFile(const CaseRecord& record, const SimOptions& options, std::ostream& out,
                  std::ostream& err) {
  const CaseHeader& h = record.header;
  if (h.dataFile.empty()) throw RecordRefusal{1, "the run had no data file"};
  TakeTheRecordsClock(h);
  std::string text;
  for (const std::string& line : h.dataHeader) text += line + "\r\n";
  return WriteOut(text + DataRows(record, options), out, err);
}

// --totals at --syringe, else at the record's concentration.
void TakeTotals(const SimOptions& given, const CaseHeader& h, SimOptions& options) {
  options.totals = given.totals;
  options.syringeConcentration = given.syringeConcentration;
  if (!options.syringeConcentration) options.syringeConcentration = h.syringeConcentration;
  if (options.totals && !options.syringeConcentration) {
    throw RecordRefusal{1, "the record keeps no syringe concentration: --totals needs --syringe"};
  }
}

// The report of the record, offscreen: velmora-sim has no display of its own.
int WriteReport(CaseRecord record, const SimOptions& options, std::ostream& err) {
  record.header.syringeConcentration = options.syringeConcentration;
  const std::unique_ptr<QApplication> application = ReportApplicationIfNone();
  const QString error = WriteCaseReport(record, QString::fromStdString(options.reportFile));
  if (error.isEmpty()) return 0;
  err << "velmora-sim: " << error.toStdString() << '\n';
  return 1;
}

}  // namespace

int RunReplay(const SimOptions& given, std::ostream& out, std::ostream& err) {
  std::ifstream in(given.replayFile, std::ios::binary);
  if (!in) {
    err << "velmora-sim: " << given.replayFile << ": cannot be read\n";
    return 2;
  }
  const CaseRecordReading reading = ReadCaseRecord(in);
  try {
    if (!reading.record) throw RecordRefusal{reading.errorLine, reading.error};
    CheckUnits(*reading.record);
    CaseRecord acted = *reading.record;
    acted.events = EventsAsCorrected(reading.record->events);
    SimOptions options = OptionsOf(acted);
    // A correction is an entry too: the record reached the tick it was made in.
    options.durationSeconds = DurationSeconds(*reading.record);
    options.everySeconds = given.everySeconds;
    TakeTotals(given, acted.header, options);
    switch (given.replayOutput) {
      case SimOptions::ReplayOutput::Events:
        return PrintEvents(acted, out, err);
      case SimOptions::ReplayOutput::DataFile:
        return PrintDataFile(acted, options, out, err);
      case SimOptions::ReplayOutput::Report:
        options.reportFile = given.reportFile;
        // The record as written: the report lists corrections with the entries they correct.
        return WriteReport(*reading.record, options, err);
      case SimOptions::ReplayOutput::Columns:
        break;
    }
    return RunSimulation(options, out, err);
  } catch (const RecordRefusal& refusal) {
    err << "velmora-sim: " << given.replayFile << ":" << refusal.line << ": " << refusal.reason
        << '\n';
    return 2;
  }
}

}  // namespace velmora::sim
