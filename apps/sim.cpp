#include "apps/sim.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>

#include "engine/number_rule.h"
#include "engine/projection.h"

namespace velmora::sim {

namespace {

constexpr std::int64_t kMaxDurationSeconds = 366LL * 24 * 3600;
constexpr std::size_t kFlushBytes = 1 << 16;

const char* const kHeader =
    "time_s,rate,james_plasma,james_effect,hume_plasma,hume_effect,janmahasatian_plasma,"
    "janmahasatian_effect";
const char* const kWakeHeader = ",james_wake_s,hume_wake_s,janmahasatian_wake_s";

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
      static_cast<std::int64_t>(seconds) % kTickSeconds != 0) {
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
  // --rate, the only repeatable option; unknown options never get here
  const std::optional<RateChange> change = ReadRateChange(text, message);
  if (change) options.rates.push_back(*change);
  return change.has_value();
}

const std::vector<std::string>& KnownOptions() {
  static const std::vector<std::string> options = {"--drug",     "--sex",    "--age",
                                                   "--height",   "--weight", "--rate",
                                                   "--duration", "--every",  "--wake"};
  return options;
}

bool IsRequired(const std::string& option) {
  return option != "--rate" && option != "--every" && option != "--wake";
}

bool CheckRateTimes(const SimOptions& options, std::string& message) {
  for (const RateChange& change : options.rates) {
    if (change.atSeconds > static_cast<double>(options.durationSeconds)) {
      char at[32];
      const auto end = std::to_chars(at, at + sizeof at, change.atSeconds).ptr;
      message = "--rate time " + std::string(at, end) + " is past --duration " +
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

void AppendRow(std::string& csv, std::int64_t timeSeconds, double rate, const TickOutputs& c) {
  char time[24];
  csv.append(time, std::to_chars(time, time + sizeof time, timeSeconds).ptr);
  for (double value : {rate, c.jamesPlasma, c.jamesEffect, c.humePlasma, c.humeEffect,
                       c.janmahasatianPlasma, c.janmahasatianEffect}) {
    csv += ',';
    AppendNumber(csv, value);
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

// Stable, so that of two rates confirmed at the same time the later one wins.
std::vector<RateChange> ChangesInTimeOrder(std::vector<RateChange> changes) {
  std::stable_sort(changes.begin(), changes.end(), [](const RateChange& a, const RateChange& b) {
    return a.atSeconds < b.atSeconds;
  });
  return changes;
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
         "                   --height METRES --weight KG [--rate SECONDS=RATE]...\n"
         "                   --duration SECONDS [--every SECONDS] [--wake LEVEL]\n"
         "\n"
         "Replays an infusion record through the pharmacokinetic model and writes CSV: the\n"
         "plasma and effect-site concentrations for the James, Hume and Janmahasatian lean\n"
         "body masses after each 5-second tick whose end time is a multiple of --every.\n"
         "\n" +
         DrugUsage() +
         "  --sex        male or female\n"
         "  --age        years, 0 or more\n"
         "  --height     metres, more than 0\n"
         "  --weight     kilograms, more than 0\n"
         "  --rate T=R   rate R confirmed T seconds after Start; it acts from the first tick\n"
         "               that starts at or after T. Repeatable; the rate is 0 until the first.\n"
         "  --duration   seconds, a positive multiple of 5 (at most 366 days)\n"
         "  --every      seconds between rows, a positive multiple of 5 (default 30)\n"
         "  --wake L     adds james_wake_s,hume_wake_s,janmahasatian_wake_s: seconds (rounded\n"
         "               up) until the effect site falls to L or below if the infusion\n"
         "               stopped at that row; empty beyond 24 hours. L > 0, in the\n"
         "               concentration unit.\n"
         "  --help       this text\n"
         "\n"
         "Numbers use the point as decimal separator. Exit codes: 0 done, 1 output not\n"
         "written, 2 bad arguments, 3 concentrations not finite.\n";
}

bool ParseSimArguments(const std::vector<std::string>& args, SimOptions& options,
                       std::string& message) {
  std::map<std::string, int> seen;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string& option = args[i];
    const auto& known = KnownOptions();
    if (std::find(known.begin(), known.end(), option) == known.end()) {
      message = "unknown option " + Quoted(option) + " (see --help)";
      return false;
    }
    if (i + 1 == args.size()) {
      message = option + " needs a value";
      return false;
    }
    if (option != "--rate" && ++seen[option] > 1) {
      message = option + " is given more than once";
      return false;
    }
    if (!ApplyOption(option, args[i + 1], options, message)) return false;
  }
  for (const std::string& option : KnownOptions()) {
    if (IsRequired(option) && seen.count(option) == 0) {
      message = option + " is missing (see --help)";
      return false;
    }
  }
  return CheckRateTimes(options, message);
}

int RunSimulation(const SimOptions& options, std::ostream& out, std::ostream& err) {
  const std::vector<RateChange> changes = ChangesInTimeOrder(options.rates);
  std::size_t nextChange = 0;
  double rate = 0;
  ModelRun run;  // starts from an empty body
  std::string csv = kHeader;
  if (options.wakeLevel) csv += kWakeHeader;
  csv += '\n';
  // The patient is fixed for the run, and so is each variant's stopped-infusion system.
  const std::vector<Washout> washouts =
      options.wakeLevel ? WashoutsFor(run, options.model, options.patient) : std::vector<Washout>{};
  const std::int64_t ticks = options.durationSeconds / kTickSeconds;
  for (std::int64_t tick = 1; tick <= ticks; ++tick) {
    const std::int64_t tickStart = (tick - 1) * kTickSeconds;
    while (nextChange < changes.size() &&
           changes[nextChange].atSeconds <= static_cast<double>(tickStart)) {
      rate = changes[nextChange++].rate;
    }
    TickOutputs outputs;
    try {
      outputs =
          AdvanceModelRun(run, options.model, options.patient, rate, options.ratePerMinuteFactor);
    } catch (const FloatingPointOverflow&) {
      out << csv << std::flush;
      err << "velmora-sim: the concentrations are not finite in the tick ending at "
          << std::to_string(tickStart + kTickSeconds) << " s\n";
      return 3;
    }
    const std::int64_t tickEnd = tickStart + kTickSeconds;
    if (tickEnd % options.everySeconds == 0) {
      AppendRow(csv, tickEnd, rate, outputs);
      if (options.wakeLevel) AppendWakeTimes(csv, run, washouts, *options.wakeLevel);
      csv += '\n';
    }
    if (csv.size() >= kFlushBytes) {
      out << csv;
      csv.clear();
    }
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
  return RunSimulation(options, out, err);
}

}  // namespace velmora::sim
