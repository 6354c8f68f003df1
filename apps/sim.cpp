#include "apps/sim.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <utility>

#include "engine/infusion_record.h"
#include "engine/number_rule.h"
#include "engine/projection.h"

namespace velmora::sim {

namespace {

constexpr std::int64_t kMaxDurationSeconds = 366LL * 24 * 3600;
constexpr std::size_t kFlushBytes = 1 << 16;
constexpr const char* kAllModels = "all";

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// The number rule of the programs' edits; values beyond the double range are refused.
std::optional<double> ReadNumber(const std::string& option, const std::string& text,
                                 std::string& message) {
  const ParsedNumber parsed = ParseNumber(text);
  if (parsed.errorPos != 0) {
    message = option + " " + Quoted(text) + " is not a number";
    return std::nullopt;
  }
  try {
    return StoreAsDouble(parsed.value);
  } catch (const FloatingPointOverflow&) {
    message = option + " " + Quoted(text) + " is beyond the range of a double";
    return std::nullopt;
  }
}

std::optional<double> ReadAtLeastZero(const std::string& option, const std::string& text,
                                      std::string& message) {
  const std::optional<double> value = ReadNumber(option, text, message);
  if (value && !(*value >= 0)) {
    message = option + " " + Quoted(text) + " must be 0 or more";
    return std::nullopt;
  }
  return value;
}

std::optional<double> ReadAboveZero(const std::string& option, const std::string& text,
                                    std::string& message) {
  const std::optional<double> value = ReadNumber(option, text, message);
  if (value && !(*value > 0)) {
    message = option + " " + Quoted(text) + " must be greater than 0";
    return std::nullopt;
  }
  return value;
}

std::optional<std::int64_t> ReadTickSeconds(const std::string& option, const std::string& text,
                                            std::string& message) {
  const std::optional<double> value = ReadNumber(option, text, message);
  if (!value) return std::nullopt;
  const double seconds = *value;
  if (!(seconds > 0 && seconds <= kMaxDurationSeconds) || std::floor(seconds) != seconds ||
      static_cast<std::int64_t>(seconds) % velmora::kTickSeconds != 0) {
    message = option + " " + Quoted(text) + " must be a positive multiple of 5 seconds, at most " +
              std::to_string(kMaxDurationSeconds);
    return std::nullopt;
  }
  return static_cast<std::int64_t>(seconds);
}

std::optional<RateChange> ReadRateChange(const std::string& text, std::string& message) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) {
    message = "--rate " + Quoted(text) + " must be SECONDS=RATE";
    return std::nullopt;
  }
  const std::optional<double> at = ReadAtLeastZero("--rate", text.substr(0, equals), message);
  if (!at) return std::nullopt;
  const std::optional<double> rate = ReadAtLeastZero("--rate", text.substr(equals + 1), message);
  if (!rate) return std::nullopt;
  return RateChange{*at, *rate};
}

std::optional<Bolus> ReadBolus(const std::string& text, std::string& message) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) {
    message = "--bolus " + Quoted(text) + " must be SECONDS=DOSE";
    return std::nullopt;
  }
  const std::optional<double> at = ReadAtLeastZero("--bolus", text.substr(0, equals), message);
  if (!at) return std::nullopt;
  const std::optional<double> dose = ReadAtLeastZero("--bolus", text.substr(equals + 1), message);
  if (!dose) return std::nullopt;
  return Bolus{*at, *dose};
}

// "a|b" or "a or b": the drug names in table order.
std::string DrugNames(const std::string& separator) {
  std::string names;
  for (const DrugKinetics& kinetics : kDrugKinetics) {
    if (!names.empty()) names += separator;
    names += kinetics.name;
  }
  return names;
}

bool ApplyDrug(const std::string& text, SimOptions& options, std::string& message) {
  const DrugKinetics* kinetics = FindDrugKinetics(text);
  if (kinetics == nullptr) {
    message = "--drug " + Quoted(text) + " must be " + DrugNames(" or ");
    return false;
  }
  options.drug = kinetics->drug;
  options.model = kinetics->defaultModel;
  options.ratePerMinuteFactor = kinetics->ratePerMinuteFactor;
  return true;
}

bool ApplySex(const std::string& text, SimOptions& options, std::string& message) {
  if (text != "male" && text != "female") {
    message = "--sex " + Quoted(text) + " must be male or female";
    return false;
  }
  options.patient.isMale = text == "male";
  return true;
}

template <typename T>
bool Store(const std::optional<T>& value, T& target) {
  if (value) target = *value;
  return value.has_value();
}

bool ApplyOption(const std::string& option, const std::string& text, SimOptions& options,
                 std::string& message) {
  PatientRecord& patient = options.patient;
  if (option == "--drug") return ApplyDrug(text, options, message);
  if (option == "--sex") return ApplySex(text, options, message);
  if (option == "--age") return Store(ReadAtLeastZero(option, text, message), patient.ageYears);
  if (option == "--height") {
    return Store(ReadAboveZero(option, text, message), patient.heightMetres);
  }
  if (option == "--weight") return Store(ReadAboveZero(option, text, message), patient.weightKg);
  if (option == "--duration") {
    return Store(ReadTickSeconds(option, text, message), options.durationSeconds);
  }
  if (option == "--every") {
    return Store(ReadTickSeconds(option, text, message), options.everySeconds);
  }
  if (option == "--wake") {
    const std::optional<double> level = ReadAboveZero(option, text, message);
    if (level) options.wakeLevel = level;
    return level.has_value();
  }
  if (option == "--bolus") {
    const std::optional<Bolus> bolus = ReadBolus(text, message);
    if (bolus) options.boluses.push_back(*bolus);
    return bolus.has_value();
  }
  // --rate; unknown options never get here, --model and its options wait for the drug
  const std::optional<RateChange> change = ReadRateChange(text, message);
  if (change) options.rates.push_back(*change);
  return change.has_value();
}

const std::vector<std::string>& KnownOptions() {
  static const std::vector<std::string> options = {
      "--drug", "--sex",  "--age",   "--height",   "--weight", "--model", "--opioid",
      "--site", "--rate", "--bolus", "--duration", "--every",  "--wake"};
  return options;
}

bool IsFlag(const std::string& option) {
  return option == "--parameters";
}

bool IsRepeatable(const std::string& option) {
  return option == "--rate" || option == "--bolus";
}

// Read once the drug is known.
bool IsModelOption(const std::string& option) {
  return option == "--model" || option == "--opioid" || option == "--site";
}

bool IsRequired(const std::string& option, const SimOptions& options) {
  if (option == "--duration") return !options.parametersOnly;
  return !IsRepeatable(option) && !IsModelOption(option) && option != "--every" &&
         option != "--wake";
}

std::string ModelName(DrugModel model) {
  std::string name(DescribeModel(model).name);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

// The drug's default model first, "all" last: "schnider, eleveld or all".
std::string ModelNames(const DrugKinetics& kinetics) {
  std::vector<std::string> names = {ModelName(kinetics.defaultModel)};
  for (DrugModel model : kinetics.otherModels) names.push_back(ModelName(model));
  names.emplace_back(kAllModels);
  std::string text = names.front();
  for (std::size_t i = 1; i < names.size(); ++i) {
    text += (i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return text;
}

std::optional<DrugModel> FindModel(const DrugKinetics& kinetics, const std::string& name) {
  if (ModelName(kinetics.defaultModel) == name) return kinetics.defaultModel;
  for (DrugModel model : kinetics.otherModels) {
    if (ModelName(model) == name) return model;
  }
  return std::nullopt;
}

// The models to run, in the order of their columns. Only Eleveld propofol reads the options,
// so the default model goes without them.
std::vector<ModelChoice> ChosenModels(const SimOptions& options) {
  if (!options.allModels) return {options.model};
  const DrugKinetics& kinetics = KineticsOf(options.drug);
  std::vector<ModelChoice> models = {ModelChoice(kinetics.defaultModel)};
  for (DrugModel model : kinetics.otherModels) {
    models.emplace_back(model, options.model.eleveldPropofol);
  }
  return models;
}

bool RunsModel(const SimOptions& options, DrugModel model) {
  const std::vector<ModelChoice> models = ChosenModels(options);
  return std::any_of(models.begin(), models.end(),
                     [model](const ModelChoice& choice) { return choice.model == model; });
}

// "--opioid" with "yes" and "no" sets opioids; "--site" with "venous" and "arterial", venous.
bool ApplyEleveldPropofolOption(const std::string& option, const std::string& text,
                                SimOptions& options, std::string& message) {
  if (!RunsModel(options, DrugModel::EleveldPropofol)) {
    message = option +
              " applies to the Eleveld propofol model only (--drug propofol --model eleveld or " +
              kAllModels + ")";
    return false;
  }
  const bool opioid = option == "--opioid";
  const char* yes = opioid ? "yes" : "venous";
  const char* no = opioid ? "no" : "arterial";
  if (text != yes && text != no) {
    message =
        option + " " + Quoted(text) + " must be " + (opioid ? "yes or no" : "arterial or venous");
    return false;
  }
  (opioid ? options.model.eleveldPropofol.opioids : options.model.eleveldPropofol.venous) =
      text == yes;
  return true;
}

bool ApplyModelOptions(const std::map<std::string, std::string>& texts, SimOptions& options,
                       std::string& message) {
  const DrugKinetics& kinetics = KineticsOf(options.drug);
  if (const auto model = texts.find("--model"); model != texts.end()) {
    if (model->second == kAllModels) {
      options.allModels = true;
    } else if (const std::optional<DrugModel> found = FindModel(kinetics, model->second)) {
      options.model = *found;
    } else {
      message = "--model " + Quoted(model->second) + " must be " + ModelNames(kinetics) + " for " +
                std::string(kinetics.name);
      return false;
    }
  }
  for (const char* option : {"--opioid", "--site"}) {
    const auto text = texts.find(option);
    if (text != texts.end() &&
        !ApplyEleveldPropofolOption(option, text->second, options, message)) {
      return false;
    }
  }
  return true;
}

std::string ShortestText(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Without --duration (--parameters needs none) there is nothing to be past.
bool CheckTimes(const SimOptions& options, bool durationGiven, std::string& message) {
  if (!durationGiven) return true;
  const double duration = static_cast<double>(options.durationSeconds);
  std::vector<std::pair<const char*, double>> times;
  for (const RateChange& change : options.rates) times.emplace_back("--rate", change.atSeconds);
  for (const Bolus& bolus : options.boluses) times.emplace_back("--bolus", bolus.atSeconds);
  for (const auto& [option, at] : times) {
    if (at > duration) {
      message = std::string(option) + " time " + ShortestText(at) + " is past --duration " +
                std::to_string(options.durationSeconds);
      return false;
    }
  }
  return true;
}

void AppendNumber(std::string& line, double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  line.append(text, end);
}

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

std::string Header(const std::vector<ModelChoice>& models, bool wake) {
  std::string header = "time_s,rate" + VariantColumns(models, {"plasma", "effect"});
  if (wake) header += VariantColumns(models, {"wake_s"});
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

// The options' rates and boluses in the engine's record of one model, tick by tick.
InfusionRecord RecordOf(const SimOptions& options, const ModelChoice& model) {
  InfusionRecord record(model, options.ratePerMinuteFactor, options.patient);
  for (const RateChange& change : InTimeOrder(options.rates)) {
    record.SetRate(InfusionRecord::TickAtOrAfter(change.atSeconds), change.rate);
  }
  for (const Bolus& bolus : InTimeOrder(options.boluses)) {
    record.AddBolus(InfusionRecord::TickAtOrAfter(bolus.atSeconds), bolus.dosePerKg);
  }
  record.SetTicks(static_cast<std::size_t>(options.durationSeconds / velmora::kTickSeconds));
  return record;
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

// Every part through one tick; returns the tick's rate, which all records share.
double AdvanceParts(std::vector<ModelPart>& parts, std::size_t tick) {
  double rate = 0;
  for (ModelPart& part : parts) {
    Replay(part.run, part.record, tick, tick + 1,
           [&](std::size_t, const TickInput& input, const TickConcentrations& c) {
             rate = input.rate;
             part.last = c;
           });
  }
  return rate;
}

void AppendRow(std::string& csv, std::int64_t timeSeconds, double rate,
               const std::vector<ModelPart>& parts, const std::optional<double>& wakeLevel) {
  char time[24];
  csv.append(time, std::to_chars(time, time + sizeof time, timeSeconds).ptr);
  csv += ',';
  AppendNumber(csv, rate);
  for (const ModelPart& part : parts) AppendConcentrations(csv, part.last);
  if (wakeLevel) {
    for (const ModelPart& part : parts) AppendWakeTimes(csv, part.run, part.washouts, *wakeLevel);
  }
  csv += '\n';
}

std::string ModelUsage() {
  std::string text;
  for (const DrugKinetics& kinetics : kDrugKinetics) {
    text += text.empty() ? "  --model      " : ";\n               ";
    text += std::string(kinetics.name) + ": " + ModelNames(kinetics) + " (default " +
            ModelName(kinetics.defaultModel) + ")";
  }
  return text + "\n";
}

// "  --drug       propofol (Schnider; rate in mg/kg/hr, concentrations in mcg/ml) or", and a
// line like it for each further drug.
std::string DrugUsage() {
  std::string text;
  for (const DrugKinetics& kinetics : kDrugKinetics) {
    text += text.empty() ? "  --drug       " : " or\n               ";
    text += std::string(kinetics.name) + " (" +
            std::string(DescribeModel(kinetics.defaultModel).name) + "; rate in " +
            std::string(kinetics.rateUnit) + ", concentrations in " +
            std::string(kinetics.concentrationUnit) + ")";
  }
  return text + "\n";
}

}  // namespace

std::string Usage() {
  return "usage: velmora-sim --drug " + DrugNames("|") +
         " --sex male|female --age YEARS\n"
         "                   --height METRES --weight KG [--model NAME] [--opioid yes|no]\n"
         "                   [--site arterial|venous] [--rate SECONDS=RATE]...\n"
         "                   [--bolus SECONDS=DOSE]... --duration SECONDS [--every SECONDS]\n"
         "                   [--wake LEVEL]\n"
         "       velmora-sim --drug ... --weight KG [--model ...] --parameters\n"
         "\n"
         "Replays an infusion record through the pharmacokinetic model and writes CSV: the\n"
         "plasma and effect-site concentrations after each 5-second tick whose end time is a\n"
         "multiple of --every. Schnider and Minto run once for each of the James, Hume and\n"
         "Janmahasatian lean body masses (columns james_plasma,james_effect,...); Eleveld runs\n"
         "once with its own fat-free mass (columns time_s,rate,plasma,effect). --model all runs\n"
         "the default model and Eleveld side by side, each with the figures it gives alone\n"
         "(columns james_plasma,...,janmahasatian_effect,eleveld_plasma,eleveld_effect).\n"
         "\n" +
         DrugUsage() + ModelUsage() +
         "  --opioid     yes (default) or no: opioids given with propofol (Eleveld propofol)\n"
         "  --site       arterial (default) or venous sampling (Eleveld propofol)\n"
         "  --sex        male or female\n"
         "  --age        years, 0 or more\n"
         "  --height     metres, more than 0\n"
         "  --weight     kilograms, more than 0\n"
         "  --rate T=R   rate R confirmed T seconds after Start; it acts from the first tick\n"
         "               that starts at or after T. Repeatable; the rate is 0 until the first.\n"
         "  --bolus T=D  D mg/kg (propofol) or mcg/kg (remifentanil) given at the start of the\n"
         "               first tick that starts at or after T. Repeatable; boluses of one tick\n"
         "               add up.\n"
         "  --duration   seconds, a positive multiple of 5 (at most 366 days)\n"
         "  --every      seconds between rows, a positive multiple of 5 (default 30)\n"
         "  --wake L     adds james_wake_s,hume_wake_s,janmahasatian_wake_s (wake_s with one\n"
         "               variant): seconds (rounded up) until the effect site falls to L or\n"
         "               below if the infusion stopped at that row; empty beyond 24 hours.\n"
         "               L > 0, in the concentration unit. With --model all, eleveld_wake_s\n"
         "               follows the three.\n"
         "  --parameters instead of a run, variant,V1,V2,V3,CL1,CL2,CL3,ke0 (litres, litres per\n"
         "               minute, per minute), a row per variant; --duration is not needed\n"
         "  --help       this text\n"
         "\n"
         "A model parameter that is not positive is named on standard error; the run goes on.\n"
         "Numbers use the point as decimal separator. Exit codes: 0 done, 1 output not\n"
         "written, 2 bad arguments, 3 concentrations not finite.\n";
}

bool ParseSimArguments(const std::vector<std::string>& args, SimOptions& options,
                       std::string& message) {
  std::map<std::string, int> seen;
  std::map<std::string, std::string> modelTexts;
  for (std::size_t i = 0; i < args.size(); i += IsFlag(args[i]) ? 1 : 2) {
    const std::string& option = args[i];
    const auto& known = KnownOptions();
    const bool flag = IsFlag(option);
    if (!flag && std::find(known.begin(), known.end(), option) == known.end()) {
      message = "unknown option " + Quoted(option) + " (see --help)";
      return false;
    }
    if (!IsRepeatable(option) && ++seen[option] > 1) {
      message = option + " is given more than once";
      return false;
    }
    if (flag) {
      options.parametersOnly = true;
      continue;
    }
    if (i + 1 == args.size()) {
      message = option + " needs a value";
      return false;
    }
    if (IsModelOption(option)) {
      modelTexts[option] = args[i + 1];
    } else if (!ApplyOption(option, args[i + 1], options, message)) {
      return false;
    }
  }
  for (const std::string& option : KnownOptions()) {
    if (IsRequired(option, options) && seen.count(option) == 0) {
      message = option + " is missing (see --help)";
      return false;
    }
  }
  return ApplyModelOptions(modelTexts, options, message) &&
         CheckTimes(options, seen.count("--duration") != 0, message);
}

void WarnNonPositiveParameters(const SimOptions& options, std::ostream& err) {
  for (const ModelChoice& choice : ChosenModels(options)) {
    for (std::size_t i = 0; i < VariantCount(choice.model); ++i) {
      const VolumesAndClearances parameters =
          VariantVolumesAndClearances(choice, i, options.patient);
      for (const NamedParameter& p : NonPositiveParameters(parameters)) {
        err << "velmora-sim: warning: " << VariantName(choice.model, i) << ' ' << p.name << " is "
            << ShortestText(p.value) << ", not positive\n";
      }
    }
  }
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
  out << csv << std::flush;
  if (!out) {
    err << "velmora-sim: writing the output failed\n";
    return 1;
  }
  return 0;
}

int RunSimulation(const SimOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<ModelPart> parts = PartsOf(options);
  std::string csv = Header(ChosenModels(options), options.wakeLevel.has_value());
  const std::size_t ticks = parts.front().record.ticks();
  std::size_t ticksDone = 0;  // by every model: a row is written whole or not at all
  try {
    for (; ticksDone < ticks; ++ticksDone) {
      const double rate = AdvanceParts(parts, ticksDone);
      const auto tickEnd = static_cast<std::int64_t>(ticksDone + 1) * velmora::kTickSeconds;
      if (tickEnd % options.everySeconds == 0) {
        AppendRow(csv, tickEnd, rate, parts, options.wakeLevel);
      }
      if (csv.size() >= kFlushBytes) {
        out << csv;
        csv.clear();
      }
    }
  } catch (const FloatingPointOverflow&) {
    out << csv << std::flush;
    err << "velmora-sim: the concentrations are not finite in the tick ending at "
        << std::to_string((ticksDone + 1) * velmora::kTickSeconds) << " s\n";
    return 3;
  }
  out << csv << std::flush;
  if (!out) {
    err << "velmora-sim: writing the output failed\n";
    return 1;
  }
  return 0;
}

int RunSim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << Usage();
    return 2;
  }
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    out << Usage();
    return 0;
  }
  SimOptions options;
  std::string message;
  if (!ParseSimArguments(args, options, message)) {
    err << "velmora-sim: " << message << '\n';
    return 2;
  }
  WarnNonPositiveParameters(options, err);
  return options.parametersOnly ? PrintParameters(options, out, err)
                                : RunSimulation(options, out, err);
}

}  // namespace velmora::sim
