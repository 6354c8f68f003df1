#include "apps/sim.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <utility>

#include "engine/infusion_record.h"
#include "engine/projection.h"
#include "engine/totals.h"

namespace velmora::sim {

namespace {

constexpr std::size_t kFlushBytes = 1 << 16;

// A column per variant of each model, named after the variant when there are several in all:
// "james_plasma", "eleveld_plasma" or "plasma".
std::string VariantColumns(const std::vector<ModelChoice>& models,
                           const std::vector<std::string>& quantities) {
  std::size_t total = 0;
  for (const ModelChoice& choice : models) total += VariantCount(choice.model);
  std::string columns;
  for (const ModelChoice& choice : models) {
    for (std::size_t i = 0; i < VariantCount(choice.model); ++i) {
      const std::string prefix = total == 1 ? "" : std::string(VariantName(choice.model, i)) + "_";
      for (const std::string& quantity : quantities) columns += "," + prefix + quantity;
    }
  }
  return columns;
}

std::string Header(const std::vector<ModelChoice>& models, const SimOptions& options) {
  std::string header = "time_s,rate" + VariantColumns(models, {"plasma", "effect"});
  if (options.wakeLevel) header += VariantColumns(models, {"wake_s"});
  if (options.totals) header += ",dose,dose_per_kg,volume_ml";
  return header + "\n";
}

void AppendConcentrations(std::string& csv, const TickConcentrations& c) {
  for (std::size_t i = 0; i < c.variantCount; ++i) {
    csv += ',';
    AppendNumber(csv, c.plasma[i]);
    csv += ',';
    AppendNumber(csv, c.effect[i]);
  }
}

// Whole seconds, rounded up, so that the level is surely reached by then; empty past 24 hours.
void AppendWakeTimes(std::string& csv, const ModelRun& run, const std::vector<Washout>& washouts,
                     double level) {
  for (const std::optional<double>& minutes : WakeUpMinutes(run, washouts, level)) {
    csv += ',';
    if (!minutes) continue;
    char text[24];
    const auto seconds = static_cast<std::int64_t>(std::ceil(*minutes * 60));
    csv.append(text, std::to_chars(text, text + sizeof text, seconds).ptr);
  }
}

// Stable, so that of two rates confirmed at the same time the later one wins, and boluses of
// one tick add up in the order given.
template <typename Event>
std::vector<Event> InTimeOrder(std::vector<Event> events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.atSeconds < b.atSeconds; });
  return events;
}

// One model of the run: its own record and run, so that each model's figures are those it gives
// alone.
struct ModelPart {
  InfusionRecord record;
  ModelRun run;  // starts from an empty body
  // The patient is fixed for the run, and so is each variant's stopped-infusion system.
  std::vector<Washout> washouts;
  TickConcentrations last;
};

std::vector<ModelPart> PartsOf(const SimOptions& options) {
  std::vector<ModelPart> parts;
  for (const ModelChoice& model : ChosenModels(options)) {
    ModelPart& part = parts.emplace_back();
    part.record = RecordOf(options, model);
    if (options.wakeLevel) part.washouts = WashoutsFor(part.run, model, options.patient);
  }
  return parts;
}

// A tick no body can give, as a model that cannot describe the patient computes; one not
// finite the engine refuses itself.
struct ConcentrationBelowZero {};

// Every part through one tick; returns the rate at its end, which all records share.
double AdvanceParts(std::vector<ModelPart>& parts, std::size_t tick) {
  double rate = 0;
  for (ModelPart& part : parts) {
    Replay(part.run, part.record, tick, tick + 1,
           [&](std::size_t, const TickInput& input, const TickConcentrations& c) {
             rate = input.EndRate();
             part.last = c;
           });
  }
  for (const ModelPart& part : parts) {
    if (AnyBelowZero(part.last)) throw ConcentrationBelowZero{};
  }
  return rate;
}

// What every model's record gave up to the row's time, boluses at that time included.
void AppendTotals(std::string& csv, const InfusionRecord& record, std::int64_t timeSeconds,
                  double concentrationPerMl) {
  const DoseGiven given = DoseSinceStart(record, timeSeconds * 1000);
  for (const double value : {given.dose, given.perKg, VolumeMl(given.dose, concentrationPerMl)}) {
    csv += ',';
    AppendNumber(csv, value);
  }
}

void AppendRow(std::string& csv, std::int64_t timeSeconds, double rate,
               const std::vector<ModelPart>& parts, const SimOptions& options) {
  char time[24];
  csv.append(time, std::to_chars(time, time + sizeof time, timeSeconds).ptr);
  csv += ',';
  AppendNumber(csv, rate);
  for (const ModelPart& part : parts) AppendConcentrations(csv, part.last);
  if (options.wakeLevel) {
    for (const ModelPart& part : parts) {
      AppendWakeTimes(csv, part.run, part.washouts, *options.wakeLevel);
    }
  }
  if (options.totals) {
    AppendTotals(csv, parts.front().record, timeSeconds, options.syringeConcentration.value());
  }
  csv += '\n';
}

}  // namespace

void AppendNumber(std::string& line, double value) {
  char text[32];
  line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

bool AnyBelowZero(const TickConcentrations& c) {
  for (std::size_t i = 0; i < c.variantCount; ++i) {
    if (c.plasma[i] < 0 || c.effect[i] < 0) return true;
  }
  return false;
}

int TickFailed(const std::string& csv, const char* what, std::size_t tick, std::ostream& out,
               std::ostream& err) {
  out << csv << std::flush;
  err << "velmora-sim: the concentrations are " << what << " in the tick ending at "
      << std::to_string((tick + 1) * velmora::kTickSeconds) << " s\n";
  return 3;
}

int WriteOut(const std::string& csv, std::ostream& out, std::ostream& err) {
  out << csv << std::flush;
  if (!out) {
    err << "velmora-sim: writing the output failed\n";
    return 1;
  }
  return 0;
}

// The options' rates and boluses in the engine's record of one model, each at its millisecond.
InfusionRecord RecordOf(const SimOptions& options, const ModelChoice& model) {
  InfusionRecord record(model, options.ratePerMinuteFactor, options.patient);
  for (const RateChange& change : InTimeOrder(options.rates)) {
    record.SetRateAt(MsOf(change.atSeconds), change.rate);
  }
  for (const Bolus& bolus : InTimeOrder(options.boluses)) {
    record.AddBolusAt(MsOf(bolus.atSeconds), bolus.dosePerKg);
  }
  record.SetTicks(static_cast<std::size_t>(options.durationSeconds / velmora::kTickSeconds));
  return record;
}

// Only Eleveld propofol reads the options, so the default model goes without them.
std::vector<ModelChoice> ChosenModels(const SimOptions& options) {
  if (options.pd) return PairedModels(options);
  if (!options.allModels) return {options.model};
  const DrugKinetics& kinetics = KineticsOf(options.drug);
  std::vector<ModelChoice> models = {ModelChoice(kinetics.defaultModel)};
  for (DrugModel model : kinetics.otherModels) {
    models.emplace_back(model, options.model.eleveldPropofol);
  }
  return models;
}

int PrintParameters(const SimOptions& options, std::ostream& out, std::ostream& err) {
  std::string csv = "variant";
  for (const NamedParameter& p : NamedParameters({})) {
    csv += ',';
    csv += p.name;
  }
  csv += '\n';
  for (const ModelChoice& choice : ChosenModels(options)) {
    for (std::size_t i = 0; i < VariantCount(choice.model); ++i) {
      csv += VariantName(choice.model, i);
      for (const NamedParameter& p :
           NamedParameters(VariantVolumesAndClearances(choice, i, options.patient))) {
        csv += ',';
        AppendNumber(csv, p.value);
      }
      csv += '\n';
    }
  }
  return WriteOut(csv, out, err);
}

int RunSimulation(const SimOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<ModelPart> parts = PartsOf(options);
  std::string csv = Header(ChosenModels(options), options);
  const std::size_t ticks = parts.front().record.ticks();
  std::size_t ticksDone = 0;  // by every model: a row is written whole or not at all
  try {
    for (; ticksDone < ticks; ++ticksDone) {
      const double rate = AdvanceParts(parts, ticksDone);
      const auto tickEnd = static_cast<std::int64_t>(ticksDone + 1) * velmora::kTickSeconds;
      if (tickEnd % options.everySeconds == 0) {
        AppendRow(csv, tickEnd, rate, parts, options);
      }
      if (csv.size() >= kFlushBytes) {
        out << csv;
        csv.clear();
      }
    }
  } catch (const FloatingPointOverflow&) {
    return TickFailed(csv, "not finite", ticksDone, out, err);
  } catch (const ConcentrationBelowZero&) {
    return TickFailed(csv, "below 0", ticksDone, out, err);
  }
  return WriteOut(csv, out, err);
}

int RunSim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << Usage();
    return 2;
  }
  SimOptions options;
  std::string message;
  if (!ParseSimArguments(args, options, message)) {
    err << "velmora-sim: " << message << '\n';
    return 2;
  }
  if (options.help) {
    out << Usage();
    return 0;
  }
  if (!options.replayFile.empty()) return RunReplay(options, out, err);
  if (options.parametersOnly) return PrintParameters(options, out, err);
  if (options.pd) return PrintInteraction(options, out, err);
  if (!options.targets.empty()) return PrintPlan(options, out, err);
  if (!options.saveRecordFile.empty() && SaveCaseRecord(options, err) != 0) return 1;
  return RunSimulation(options, out, err);
}

}  // namespace velmora::sim
