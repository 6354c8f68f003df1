// velmora-sim's options as CLI11 declarations. Each option's checks are CLI11 validators and its
// values go where `each` puts them; CLI11 refuses what is missing, repeated or out of place, and
// the checks across options (times, the patient) run in the app's final callback. Every
// refusal is therefore one CLI11 error, one line that names the argument.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "apps/sim.h"
#include "apps/sim_cli.h"
#include "engine/limits.h"
#include "engine/number_rule.h"

namespace velmora::sim {

namespace cli {

namespace {

constexpr std::int64_t kMaxDurationSeconds = 366LL * 24 * 3600;
constexpr const char* kAllModels = "all";

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// For times in messages: 7.5 gives "7.5", where std::to_string would give "7.500000". to_chars
// writes no terminating zero, so the string is built up to the pointer it returns.
std::string ShortestText(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

CLI::Validator Check(std::function<std::string(const std::string&)> reason) {
  return CLI::Validator([reason](std::string& text) { return reason(text); }, "");
}

// A set of words, refused in CLI11's words ("Male not in {male,female}").
CLI::Validator OneOf(std::vector<std::string> words) {
  return CLI::IsMember(std::move(words)).description("");
}

// ---- Numbers ----

// The programs' number rule takes blanks before a typed number and refuses them after it; on a
// command line neither is meant, so a blank anywhere in a value is refused.
std::string BlankReason(const std::string& text) {
  if (text.find_first_of(" \t") == std::string::npos) return {};
  return Quoted(text) + " has a blank: numbers are written without";
}

std::optional<double> ReadNumber(std::string_view text, std::string& reason) {
  const NumberReading reading = velmora::ReadNumber(text);
  if (reading.kind == NumberReading::Kind::NotANumber) reason = Quoted(text) + " is not a number";
  if (reading.kind == NumberReading::Kind::BeyondDoubleRange) {
    reason = Quoted(text) + " is beyond the range of a double";
  }
  return reading.number();
}

// A checked text's value.
double NumberOf(std::string_view text) {
  std::string ignored;
  return ReadNumber(text, ignored).value_or(0);
}

// What a value must be, or nothing when it is.
using Rule = std::string (*)(double);

std::string AtLeastZero(double value) {
  return value >= 0 ? "" : "must be 0 or more";
}

std::string AboveZero(double value) {
  return value > 0 ? "" : "must be greater than 0";
}

// A rate or a bolus acts at its millisecond: a time finer than that would not mean what it says.
std::string EventTime(double seconds) {
  if (!(seconds >= 0)) return "must be 0 or more";
  const double ms = seconds * 1000;
  if (std::abs(ms - std::round(ms)) > 1e-3) return "must be in seconds with at most three decimals";
  return {};
}

std::string TickMultiple(double seconds) {
  if (seconds > 0 && seconds <= kMaxDurationSeconds && std::floor(seconds) == seconds &&
      static_cast<std::int64_t>(seconds) % velmora::kTickSeconds == 0) {
    return {};
  }
  return "must be a positive multiple of 5 seconds, at most " + std::to_string(kMaxDurationSeconds);
}

std::string NumberReason(std::string_view text, Rule rule) {
  std::string reason;
  const std::optional<double> value = ReadNumber(text, reason);
  if (value) {
    reason = rule(*value);
    if (!reason.empty()) reason = Quoted(text) + " " + reason;
  }
  return reason;
}

template <typename Store>
std::function<void(CLI::Option&, Reading&)> Number(Rule rule, Store store) {
  return [rule, store](CLI::Option& option, Reading& reading) {
    option.check(Check(BlankReason))
        ->check(Check([rule](const std::string& text) { return NumberReason(text, rule); }))
        ->each(
            [&reading, store](const std::string& text) { store(reading.options, NumberOf(text)); });
  };
}

// ---- Timed values: T=R, T=D, T=C ----

std::optional<std::pair<std::string_view, std::string_view>> SplitTimed(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, equals), text.substr(equals + 1)};
}

std::pair<double, double> TimedOf(std::string_view text) {
  const auto parts = SplitTimed(text);
  return parts ? std::pair{NumberOf(parts->first), NumberOf(parts->second)} : std::pair{0.0, 0.0};
}

// A time by `timeRule` and a value by `rule`.
CLI::Validator TimedCheck(const std::string& form, Rule rule, Rule timeRule) {
  return Check([form, rule, timeRule](const std::string& text) {
    const auto parts = SplitTimed(text);
    if (!parts) return Quoted(text) + " must be " + form;
    std::string reason = NumberReason(parts->first, timeRule);
    return reason.empty() ? NumberReason(parts->second, rule) : reason;
  });
}

// Above the drug library's hard limit, what no syringe pump gives, a record cannot be. Above
// its soft limit the programs ask once; a record says it was given, so it runs as given.
std::string HardLimitReason(Drug drug, EntryLimit DrugLimits::*limit, bool perKg,
                            const std::string& text) {
  const double value = TimedOf(text).second;
  const EntryLimit& entry = LimitsOf(drug).*limit;
  if (CheckLimit(entry, value) != LimitVerdict::AboveHard) return {};
  const DrugKinetics& kinetics = KineticsOf(drug);
  const std::string unit =
      perKg ? std::string(kinetics.doseUnit) + "/kg" : std::string(kinetics.rateUnit);
  return Quoted(text) + ": " + ShortestText(value) + " " + unit + " is above the hard limit of " +
         ShortestText(entry.hard) + " " + unit + " for " + std::string(kinetics.name);
}

CLI::Validator HardLimit(const Reading& reading, EntryLimit DrugLimits::*limit, bool perKg) {
  return Check([&reading, limit, perKg](const std::string& text) -> std::string {
    if (!reading.drugGiven) return {};  // the missing --drug is the message
    return HardLimitReason(reading.options.drug, limit, perKg, text);
  });
}

template <typename Store>
std::function<void(CLI::Option&, Reading&)> Timed(const std::string& form, Rule rule, Store store,
                                                  EntryLimit DrugLimits::*limit = nullptr,
                                                  Rule timeRule = AtLeastZero) {
  return [form, rule, store, limit, timeRule](CLI::Option& option, Reading& reading) {
    option.check(Check(BlankReason))->check(TimedCheck(form, rule, timeRule));
    if (limit != nullptr) option.check(HardLimit(reading, limit, limit == &DrugLimits::bolusPerKg));
    option.each([&reading, store](const std::string& text) {
      const auto [at, value] = TimedOf(text);
      store(reading.options, at, value);
    });
  };
}

// ---- Drug, model and variant ----

std::vector<std::string> DrugNameList() {
  std::vector<std::string> names;
  for (const DrugKinetics& kinetics : kDrugKinetics) names.emplace_back(kinetics.name);
  return names;
}

std::string Joined(const std::vector<std::string>& words, const std::string& separator,
                   const std::string& last) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? last : separator;
    text += words[i];
  }
  return text;
}

std::string ModelName(DrugModel model) {
  return std::string(DescribeModel(model).key);
}

// The drug's default model first, "all" last.
std::vector<std::string> ModelNameList(const DrugKinetics& kinetics) {
  std::vector<std::string> names = {ModelName(kinetics.defaultModel)};
  for (DrugModel model : kinetics.otherModels) names.push_back(ModelName(model));
  names.emplace_back(kAllModels);
  return names;
}

// Compares with the lower-case names exactly, so a name typed with a capital is not found. "all"
// is not known here; ReadModel handles it before calling.
std::optional<DrugModel> FindModel(const DrugKinetics& kinetics, const std::string& name) {
  if (ModelName(kinetics.defaultModel) == name) return kinetics.defaultModel;
  for (DrugModel model : kinetics.otherModels) {
    if (ModelName(model) == name) return model;
  }
  return std::nullopt;
}

void ReadDrug(CLI::Option& option, Reading& reading) {
  option.check(OneOf(DrugNameList()))->each([&reading](const std::string& text) {
    const DrugKinetics& kinetics = *FindDrugKinetics(text);
    SimOptions& o = reading.options;
    o.drug = kinetics.drug;
    o.model = kinetics.defaultModel;
    o.ratePerMinuteFactor = kinetics.ratePerMinuteFactor;
    reading.drugGiven = true;
  });
}

void ReadModel(CLI::Option& option, Reading& reading) {
  option
      .check(Check([&reading](const std::string& text) -> std::string {
        const DrugKinetics& kinetics = KineticsOf(reading.options.drug);
        if (!reading.drugGiven || text == kAllModels || FindModel(kinetics, text)) return {};
        return Quoted(text) + " must be " + Joined(ModelNameList(kinetics), ", ", " or ") +
               " for " + std::string(kinetics.name);
      }))
      ->each([&reading](const std::string& text) {
        SimOptions& o = reading.options;
        if (text == kAllModels) {
          o.allModels = true;
        } else if (const std::optional<DrugModel> found = FindModel(KineticsOf(o.drug), text)) {
          o.model = *found;
        }
      });
}

// With "all", `options.model` is the default model, so the first test covers that one and the
// search covers the rest. Without "all", only the chosen model counts, even if the drug has the
// other one.
bool RunsModel(const SimOptions& options, DrugModel model) {
  if (options.model.model == model) return true;
  if (!options.allModels) return false;
  const auto& others = KineticsOf(options.drug).otherModels;
  return std::find(others.begin(), others.end(), model) != others.end();
}

// With --with both drugs run, and so does Eleveld propofol.
bool BothDrugsGiven(const Reading& reading) {
  return reading.app != nullptr && reading.app->count("--with") > 0;
}

// --opioid yes|no and --site arterial|venous, the default first; `whenSet` sets `field`.
std::function<void(CLI::Option&, Reading&)> EleveldPropofolOption(
    std::vector<std::string> words, bool EleveldPropofolOptions::*field, std::string whenSet) {
  return [words, field, whenSet](CLI::Option& option, Reading& reading) {
    option
        .check(Check([&reading](const std::string&) -> std::string {
          if (!reading.drugGiven || RunsModel(reading.options, DrugModel::EleveldPropofol) ||
              BothDrugsGiven(reading))
            return {};
          return std::string(
                     "applies to the Eleveld propofol model only (--drug propofol --model "
                     "eleveld or ") +
                 kAllModels + ")";
        }))
        ->check(OneOf(words))
        ->each([&reading, field, whenSet](const std::string& text) {
          reading.options.model.eleveldPropofol.*field = text == whenSet;
        });
  };
}

std::vector<std::string> VariantNameList(DrugModel model) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < VariantCount(model); ++i) names.emplace_back(VariantName(model, i));
  return names;
}

std::string VariantReason(const SimOptions& options, const std::string& text) {
  const DrugModel model = options.model.model;
  if (options.allModels || !TakesLbmVariant(model)) {
    return "applies to models with several lean body masses (" +
           ModelName(KineticsOf(options.drug).defaultModel) + "), not to " +
           (options.allModels ? std::string(kAllModels) : ModelName(model));
  }
  const std::vector<std::string> names = VariantNameList(model);
  if (std::find(names.begin(), names.end(), text) != names.end()) return {};
  return Quoted(text) + " must be " + Joined(names, ", ", " or ");
}

void ReadVariant(CLI::Option& option, Reading& reading) {
  option
      .check(Check([&reading](const std::string& text) {
        return reading.drugGiven ? VariantReason(reading.options, text) : std::string();
      }))
      ->each([&reading](const std::string& text) {
        const std::vector<std::string> names = VariantNameList(reading.options.model.model);
        const auto found = std::find(names.begin(), names.end(), text);
        if (found != names.end()) reading.options.variant = found - names.begin();
      });
}

// ---- Both drugs (--pd) ----

void ReadWithDrug(CLI::Option& option, Reading& reading) {
  option.check(OneOf(DrugNameList()))
      ->check(Check([&reading](const std::string& text) -> std::string {
        if (!reading.drugGiven || text != KineticsOf(reading.options.drug).name) return {};
        return Quoted(text) + " is the drug of --drug: --with names the other";
      }))
      ->each([&reading](const std::string& text) {
        reading.options.withDrug = FindDrugKinetics(text)->drug;
      });
}

// --with-rate and --with-bolus: as --rate and --bolus, with the other drug's hard limit.
template <typename Store>
std::function<void(CLI::Option&, Reading&)> WithTimed(const std::string& form, Store store,
                                                      EntryLimit DrugLimits::*limit) {
  return [form, store, limit](CLI::Option& option, Reading& reading) {
    option.check(Check(BlankReason))
        ->check(TimedCheck(form, AtLeastZero, EventTime))
        ->check(Check([&reading, limit](const std::string& text) -> std::string {
          if (!reading.options.withDrug) return {};  // the missing --with is the message
          return HardLimitReason(*reading.options.withDrug, limit, limit == &DrugLimits::bolusPerKg,
                                 text);
        }))
        ->each([&reading, store](const std::string& text) {
          const auto [at, value] = TimedOf(text);
          store(reading.options, at, value);
        });
  };
}

std::string PdHelp() {
  return "instead of the concentrations, what the two drugs' effect sites mean together, a row "
         "as --every says: time_s; for each pairing (james, hume, janmahasatian, eleveld) "
         "its _p_tol and _p_toss; eleveld_bis; and each pairing's _response_s. The effect "
         "sites are paired by row: Schnider and Minto with the same lean body mass, and "
         "Eleveld with Eleveld, an approximation, as the surfaces were fitted with Schnider and "
         "Minto effect sites. P_TOL is the probability of tolerating laryngoscopy (Bouillon's "
         "data, the surface of Hannivoort et al.), P_TOSS the "
         "probability of no response to shaking and shouting (Bouillon), the BIS the one the "
         "Eleveld propofol effect site predicts now, before the monitor's delay, and the "
         "response time the seconds (rounded up) until P_TOSS would fall below 0.5 if both "
         "infusions stopped at that row: 0 when it already is, empty beyond 24 hours. Needs "
         "--with; --model, "
         "--wake and --parameters do not go with it.";
}

// --pd needs --with and --with it; the other drug's record needs --with; what --pd does not
// use is refused beside it, --model too, as the pairings take every model of both drugs.
void DeclareBothDrugsUse(CLI::App& app, CLI::Option& option, const Declaration& d) {
  CLI::Option* pd = app.get_option("--pd");
  CLI::Option* with = app.get_option("--with");
  if (d.name == "--pd") {
    option.needs(with);
  } else if (d.name == "--with") {
    option.needs(pd);
  } else if (d.name == "--with-rate" || d.name == "--with-bolus") {
    option.needs(with);
  } else if ((d.uses != kPatient && (d.uses & kPd) == 0) || d.name == "--model") {
    option.excludes(pd);
  }
}

// ---- The help's texts that come from the tables ----

// "propofol (Schnider; rate in mg/kg/hr, concentrations in mcg/ml) or", a line for each drug.
std::string DrugHelp() {
  std::string text;
  for (const DrugKinetics& kinetics : kDrugKinetics) {
    if (!text.empty()) text += " or\n";
    text += std::string(kinetics.name) + " (" +
            std::string(DescribeModel(kinetics.defaultModel).name) + "; rate in " +
            std::string(kinetics.rateUnit) + ", concentrations in " +
            std::string(kinetics.concentrationUnit) + ")";
  }
  return text;
}

std::string ModelHelp() {
  std::string text;
  for (const DrugKinetics& kinetics : kDrugKinetics) {
    if (!text.empty()) text += ";\n";
    text += std::string(kinetics.name) + ": " + Joined(ModelNameList(kinetics), ", ", " or ") +
            " (default " + ModelName(kinetics.defaultModel) + ")";
  }
  return text + ". With all, the default model and Eleveld run side by side.";
}

// "500 mg/kg/hr (propofol) or 20 mcg/kg/min (remifentanil)".
std::string HardLimits(bool bolus) {
  std::vector<std::string> limits;
  for (const DrugKinetics& kinetics : kDrugKinetics) {
    const DrugLimits& drug = LimitsOf(kinetics.drug);
    limits.push_back(
        ShortestText(bolus ? drug.bolusPerKg.hard : drug.rate.hard) + " " +
        (bolus ? std::string(kinetics.doseUnit) + "/kg" : std::string(kinetics.rateUnit)) + " (" +
        std::string(kinetics.name) + ")");
  }
  return Joined(limits, ", ", " or ");
}

std::string RateHelp() {
  return "rate R, in the drug's rate unit, confirmed T seconds after Start (up to three "
         "decimals); it acts from exactly that time, a tick with a change inside being computed "
         "in two pieces. Of two rates for one time the one given later holds. "
         "Repeatable; the rate is 0 until the first. T may not lie past the duration; R is 0 or "
         "more and at most the drug library's hard limit, " +
         HardLimits(false) + ". With --target, the history before the first target.";
}

std::string BolusHelp() {
  return "a bolus of D mg/kg (propofol) or mcg/kg (remifentanil) given T seconds after Start "
         "(up to three decimals), acting at exactly that time, the rule of --rate. It raises "
         "every variant's plasma concentration by D times weight / V1 (each with its own V1) at "
         "that instant; the effect site follows. Repeatable; boluses of one time add up. T may "
         "not lie past "
         "the duration; D is 0 or more and at most the hard limit, " +
         HardLimits(true) +
         ". The columns do not change. With --target, the history before the "
         "first target.";
}

std::string HeightHelp() {
  return "metres (1.75, not 175): more than 0, at most " + ShortestText(kMaxHeightMetres);
}

std::string WeightHelp() {
  return "kilograms: more than 0, at most " + ShortestText(kMaxWeightKg);
}

const char* const kPatientGroup = "Patient";
const char* const kModelGroup = "Model";
const char* const kRunGroup = "Run";
const char* const kBothDrugsGroup = "Both drugs (--pd)";
const char* const kPlanGroup = "Dosing advice (--target)";
const char* const kReplayGroup = "Replay (--replay)";
const char* const kOtherGroup = "Other";

std::vector<Declaration> MakeDeclarations() {
  using O = SimOptions;
  return {
      {.name = "--drug",
       .form = Joined(DrugNameList(), "|", "|"),
       .group = kPatientGroup,
       .help = DrugHelp(),
       .required = true,
       .read = ReadDrug},
      {.name = "--sex",
       .form = "male|female",
       .group = kPatientGroup,
       .help = "male or female",
       .required = true,
       .read =
           [](CLI::Option& option, Reading& reading) {
             option.check(OneOf({"male", "female"}))->each([&reading](const std::string& text) {
               reading.options.patient.isMale = text == "male";
             });
           }},
      {.name = "--age",
       .form = "YEARS",
       .group = kPatientGroup,
       .help = "years, 0 or more",
       .required = true,
       .read = Number(AtLeastZero, [](O& o, double v) { o.patient.ageYears = v; })},
      {.name = "--height",
       .form = "METRES",
       .group = kPatientGroup,
       .help = HeightHelp(),
       .required = true,
       .read = Number(AboveZero, [](O& o, double v) { o.patient.heightMetres = v; })},
      {.name = "--weight",
       .form = "KG",
       .group = kPatientGroup,
       .help = WeightHelp(),
       .required = true,
       .read = Number(AboveZero, [](O& o, double v) { o.patient.weightKg = v; })},
      {.name = "--model",
       .form = "NAME",
       .group = kModelGroup,
       .help = ModelHelp(),
       .read = ReadModel},
      {.name = "--opioid",
       .form = "yes|no",
       .group = kModelGroup,
       .help = "whether opioids are given with propofol (default yes); Eleveld propofol only "
               "(--model eleveld or all, or --pd)",
       .read = EleveldPropofolOption({"yes", "no"}, &EleveldPropofolOptions::opioids, "yes")},
      {.name = "--site",
       .form = "arterial|venous",
       .group = kModelGroup,
       .help =
           "where the blood is sampled (default arterial); Eleveld propofol only (--model "
           "eleveld or all, or --pd). Venous sampling gives a larger V1, a smaller Q2 and a faster "
           "ke0.",
       .read = EleveldPropofolOption({"arterial", "venous"}, &EleveldPropofolOptions::venous,
                                     "venous")},
      {.name = "--rate",
       .form = "T=R",
       .group = kRunGroup,
       .help = RateHelp(),
       .uses = kRun | kPlan | kPd,
       .repeatable = true,
       .read = Timed(
           "T=R", AtLeastZero,
           [](O& o, double at, double rate) {
             o.rates.push_back({at, rate});
           },
           &DrugLimits::rate, EventTime)},
      {.name = "--bolus",
       .form = "T=D",
       .group = kRunGroup,
       .help = BolusHelp(),
       .uses = kRun | kPlan | kPd,
       .repeatable = true,
       .read = Timed(
           "T=D", AtLeastZero,
           [](O& o, double at, double dose) {
             o.boluses.push_back({at, dose});
           },
           &DrugLimits::bolusPerKg, EventTime)},
      {.name = "--duration",
       .form = "SECONDS",
       .group = kRunGroup,
       .help = "a positive multiple of 5, at most 366 days; with --target, the end of the plan",
       .uses = kRun | kPlan | kPd,
       .required = true,
       .read = Number(TickMultiple,
                      [](O& o, double v) { o.durationSeconds = static_cast<std::int64_t>(v); })},
      {.name = "--every",
       .form = "SECONDS",
       .group = kRunGroup,
       .help = "a row after every tick whose end time is a multiple of it; a positive multiple "
               "of 5 (default 30)",
       .uses = kRun | kReplay | kPd,
       .read = Number(TickMultiple,
                      [](O& o, double v) { o.everySeconds = static_cast<std::int64_t>(v); })},
      {.name = "--wake",
       .form = "LEVEL",
       .group = kRunGroup,
       .help = "adds a column per variant to every row, james_wake_s,hume_wake_s,"
               "janmahasatian_wake_s (wake_s with Eleveld; eleveld_wake_s follows the three "
               "with --model all): the seconds (rounded up) until the effect site would fall to "
               "LEVEL or below if the infusion stopped at that row; 0 when it already is, empty "
               "beyond 24 hours. LEVEL is more than 0, in the drug's concentration unit (mcg/ml "
               "for propofol, ng/ml "
               "for remifentanil).",
       .uses = kRun,
       .read = Number(AboveZero, [](O& o, double v) { o.wakeLevel = v; })},
      // ---- What has been given, and the run's record ----
      {.name = "--totals",
       .form = "",
       .group = kRunGroup,
       .help = "adds dose,dose_per_kg,volume_ml to every row, after the other columns: the drug "
               "given from Start up to the row's time, boluses included (mg or mcg, and per kg), "
               "and its volume in ml at the concentration of --syringe, which it needs; with "
               "--replay the record's concentration unless --syringe is given",
       .uses = kRun | kReplay,
       .read = {}},
      {.name = "--syringe",
       .form = "C",
       .group = kRunGroup,
       .help = "the syringe's concentration C, mg/ml (propofol) or mcg/ml (remifentanil), more "
               "than 0: the volumes of --totals are at it, and --save-record keeps it",
       .uses = kRun | kReplay,
       .read = Number(AboveZero, [](O& o, double v) { o.syringeConcentration = v; })},
      {.name = "--save-record",
       .form = "FILE",
       .group = kRunGroup,
       .help = "also writes the run's case record to FILE, as the programs write theirs: its "
               "patient, models, rates, boluses, the syringe's concentration and its duration. "
               "--replay FILE with the run's --every (and --totals) prints the run's rows again",
       .uses = kRun,
       .read =
           [](CLI::Option& option, Reading& reading) {
             option.each(
                 [&reading](const std::string& text) { reading.options.saveRecordFile = text; });
           }},
      {.name = "--with",
       .form = Joined(DrugNameList(), "|", "|"),
       .group = kBothDrugsGroup,
       .help = "the other drug: its own record, --with-rate and --with-bolus, runs through "
               "each of its models beside --drug's",
       .uses = kPd,
       .required = true,
       .read = ReadWithDrug},
      {.name = "--with-rate",
       .form = "T=R",
       .group = kBothDrugsGroup,
       .help = "a rate of the other drug, as --rate is of --drug's: in its rate unit, at most "
               "its hard limit. Repeatable.",
       .uses = kPd,
       .repeatable = true,
       .read = WithTimed(
           "T=R",
           [](O& o, double at, double rate) {
             o.withRates.push_back({at, rate});
           },
           &DrugLimits::rate)},
      {.name = "--with-bolus",
       .form = "T=D",
       .group = kBothDrugsGroup,
       .help = "a bolus of the other drug, as --bolus is of --drug's: per kg in its dose unit, at "
               "most its hard limit. Repeatable.",
       .uses = kPd,
       .repeatable = true,
       .read = WithTimed(
           "T=D",
           [](O& o, double at, double dose) {
             o.withBoluses.push_back({at, dose});
           },
           &DrugLimits::bolusPerKg)},
      {.name = "--pd",
       .form = "",
       .group = kBothDrugsGroup,
       .help = PdHelp(),
       .uses = kPd,
       .required = true,
       .read = {}},
      {.name = "--target",
       .form = "T=C",
       .group = kPlanGroup,
       .help = "instead of a run, the plan that brings the effect site to C (more than 0, in the "
               "drug's concentration unit) from the first tick at or after T and holds it there: "
               "time_s,bolus,rate, a row at each target (its bolus or 0) and at each change of "
               "rate. Repeatable: a later target changes the level, up (a bolus again) or down "
               "(the pump off until the effect site has fallen to it); of two targets for one "
               "tick the one given later holds. --rate and --bolus are then the history before "
               "the first target and must act before its tick; --every, --wake, --parameters "
               "and --model all do not go with it. T may not lie past the duration, which ends "
               "the plan.",
       .uses = kPlan,
       .required = true,
       .repeatable = true,
       .read = Timed("T=C", AboveZero,
                     [](O& o, double at, double level) {
                       o.targets.push_back({at, level});
                     })},
      {.name = "--change-every",
       .form = "SECONDS",
       .group = kPlanGroup,
       .help = "seconds between the plan's changes of rate, a positive multiple of 5 (default "
               "300)",
       .uses = kPlan,
       .read = Number(TickMultiple, [](O& o, double v) { o.plan.changeEverySeconds = v; })},
      {.name = "--rate-step",
       .form = "STEP",
       .group = kPlanGroup,
       .help = "the pump's step: each planned rate rounded to the nearest multiple of STEP "
               "(halves up), the plan going on from the rounded rate (default: not rounded)",
       .uses = kPlan,
       .read = Number(AboveZero, [](O& o, double v) { o.plan.rateStep = v; })},
      {.name = "--min-bolus",
       .form = "DOSE",
       .group = kPlanGroup,
       .help = "per kg; a smaller bolus is not advised, the holding rates starting at the "
               "target instead (default 0)",
       .uses = kPlan,
       .read = Number(AtLeastZero, [](O& o, double v) { o.plan.minBolusPerKg = v; })},
      {.name = "--variant",
       .form = "james|hume|janmahasatian",
       .group = kPlanGroup,
       .help = "the lean body mass the plan is for (default james); Schnider and Minto only, as "
               "Eleveld has its own fat-free mass",
       .uses = kPlan,
       .read = ReadVariant},
      {.name = "--parameters",
       .form = "",
       .group = kOtherGroup,
       .help = "instead of a run, variant,V1,V2,V3,CL1,CL2,CL3,ke0 (litres, litres per minute, "
               "per minute), a row per variant; --duration is not needed, and --duration, "
               "--every, --rate and --bolus, if given, are checked as usual and otherwise "
               "ignored",
       .uses = kParameters,
       .required = true,
       .read = {}},
      {.name = "--replay",
       .form = "FILE",
       .group = kReplayGroup,
       .help = "instead of the patient and a run, a case record the programs wrote (NAME.velmora) "
               "or --save-record did: the columns of --model all (of the one model a velmora-sim "
               "run ran alone) for its patient, models, rates and boluses, up to the last tick "
               "the record reached; a record that does not read, or is of a later version, is "
               "refused with its line number",
       .uses = kReplay,
       .required = true,
       .read =
           [](CLI::Option& option, Reading& reading) {
             option.each(
                 [&reading](const std::string& text) { reading.options.replayFile = text; });
           }},
      {.name = "--events",
       .form = "",
       .group = kReplayGroup,
       .help = "instead of the columns, time_s,event,value: each of the record's events (start, "
               "rate, bolus, abort, syringe, end) at its time in seconds from Start, with three "
               "decimals",
       .uses = kReplay,
       .read = {}},
      {.name = "--data-file",
       .form = "",
       .group = kReplayGroup,
       .help = "instead of the columns, the text of the data file the program wrote beside the "
               "record, byte for byte: its header and its rows",
       .uses = kReplay,
       .read = {}},
      {.name = "--report",
       .form = "FILE",
       .group = kReplayGroup,
       .help = "instead of the columns, the case report as PDF in FILE, as \"Save report...\" "
               "writes it: the patient, drug, models, Start, events, doses and volumes (at "
               "--syringe, else the record's concentration), the trend chart and the last "
               "concentrations of every row; made offscreen, with no display",
       .uses = kReplay,
       .read =
           [](CLI::Option& option, Reading& reading) {
             option.each(
                 [&reading](const std::string& text) { reading.options.reportFile = text; });
           }},
  };
}

// ---- Checks across options ----

// Every time must lie within the duration (with none, as for --parameters, there is nothing to
// be past); with --target, the history before the first target.
void CheckTimes(const SimOptions& options, bool durationGiven) {
  const double duration = static_cast<double>(options.durationSeconds);
  std::optional<double> firstTarget;
  for (const TargetLevel& target : options.targets) {
    if (!firstTarget || target.seconds < *firstTarget) firstTarget = target.seconds;
  }
  std::vector<std::pair<const char*, double>> times;
  for (const RateChange& change : options.rates) times.emplace_back("--rate", change.atSeconds);
  for (const Bolus& bolus : options.boluses) times.emplace_back("--bolus", bolus.atSeconds);
  for (const TargetLevel& target : options.targets) times.emplace_back("--target", target.seconds);
  for (const RateChange& change : options.withRates)
    times.emplace_back("--with-rate", change.atSeconds);
  for (const Bolus& bolus : options.withBoluses)
    times.emplace_back("--with-bolus", bolus.atSeconds);
  for (const auto& [option, at] : times) {
    if (durationGiven && at > duration) {
      throw CLI::ValidationError(option, "time " + ShortestText(at) + " is past --duration " +
                                             std::to_string(options.durationSeconds));
    }
    const bool history = std::string_view(option) != "--target";
    if (history && firstTarget && TickAtOrAfter(at) >= TickAtOrAfter(*firstTarget)) {
      throw CLI::ValidationError(option, "time " + ShortestText(at) +
                                             " is not before the first --target (" +
                                             ShortestText(*firstTarget) + " s)");
    }
  }
}

// "--height 165, --weight 600": the refused fields as given.
std::string FieldsAsGiven(const CLI::App& app, unsigned fields) {
  const std::pair<PatientField, const char*> names[] = {
      {kAgeField, "--age"}, {kHeightField, "--height"}, {kWeightField, "--weight"}};
  std::vector<std::string> given;
  for (const auto& [field, name] : names) {
    if ((fields & field) != 0)
      given.push_back(std::string(name) + " " + app[name]->as<std::string>());
  }
  return Joined(given, ", ", ", ");
}

// The numbers of the patient first, each named; then whether every model run can describe the
// patient, which depends on all of them.
void CheckThePatient(const CLI::App& app, const SimOptions& options) {
  if (const auto refusal = CheckPatientNumbers(options.patient)) {
    throw CLI::ValidationError(FieldsAsGiven(app, refusal->fields) + ": " + refusal->reason);
  }
  if (const auto refusal = CheckPatientFitsModels(options.patient, ChosenModels(options))) {
    throw CLI::ValidationError("the patient: " + refusal->reason);
  }
}

// A replay reads the patient from its record; every other call names it.
void CheckPatientGiven(const CLI::App& app) {
  for (const Declaration& d : Declarations()) {
    if (d.required && d.uses == kPatient && app.count(d.name) == 0) {
      throw CLI::RequiredError(d.name);
    }
  }
}

// A run's totals need the syringe's concentration (a replay's may be the record's); a record is
// of a run, not of --parameters.
void CheckTotalsAndRecord(const CLI::App& app, SimOptions& options) {
  options.totals = app.count("--totals") > 0;
  if (options.totals && !options.syringeConcentration && app.count("--replay") == 0) {
    throw CLI::ValidationError("--totals", "needs --syringe, the concentration of its volumes");
  }
  if (!options.saveRecordFile.empty() && app.count("--parameters") > 0) {
    throw CLI::ValidationError("--save-record", "keeps the record of a run, not of --parameters");
  }
}

void CheckAcross(const CLI::App& app, SimOptions& options) {
  CheckTotalsAndRecord(app, options);
  if (app.count("--replay") > 0) {
    using Output = SimOptions::ReplayOutput;
    if (app.count("--events") > 0) options.replayOutput = Output::Events;
    if (app.count("--data-file") > 0) options.replayOutput = Output::DataFile;
    if (app.count("--report") > 0) options.replayOutput = Output::Report;
    return;
  }
  CheckPatientGiven(app);
  options.parametersOnly = app.count("--parameters") > 0;
  options.pd = app.count("--pd") > 0;
  const bool durationGiven = app.count("--duration") > 0;
  if (!options.parametersOnly && !durationGiven) throw CLI::RequiredError("--duration");
  if (!options.targets.empty() && options.allModels) {
    throw CLI::ValidationError("--target",
                               std::string("plans for one model, not --model ") + kAllModels);
  }
  CheckTimes(options, durationGiven);
  CheckThePatient(app, options);
}

// A plan's options need --target, a run's own exclude it; CLI11 says which.
void DeclareUse(CLI::App& app, CLI::Option& option, const Declaration& d) {
  if (d.name != "--replay") {
    CLI::Option* replay = app.get_option("--replay");
    if ((d.uses & kReplay) == 0) option.excludes(replay);
    if (d.uses == kReplay) option.needs(replay);
  }
  if (d.name == "--events") option.excludes(app.get_option("--data-file"));
  if (d.name == "--report") {
    option.excludes(app.get_option("--events"));
    option.excludes(app.get_option("--data-file"));
  }
  if (d.uses == kPatient || d.name == "--target") return;
  CLI::Option* target = app.get_option("--target");
  if (d.uses == kPlan) {
    option.needs(target);
  } else if ((d.uses & kPlan) == 0) {
    option.excludes(target);
  }
}

CLI::Option* Declare(CLI::App& app, const Declaration& d, Reading& reading) {
  if (!d.read) {
    return app.add_flag(d.name, d.help)
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->disable_flag_override();
  }
  CLI::Option* option = app.add_option(d.name, d.help)->type_name(d.form)->allow_extra_args(false);
  // None is required of CLI11: the patient's are in every call but a replay (CheckPatientGiven),
  // --duration and --target where they apply.
  if (d.repeatable) option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  d.read(*option, reading);
  return option;
}

}  // namespace

const std::vector<Declaration>& Declarations() {
  static const std::vector<Declaration> declarations = MakeDeclarations();
  return declarations;
}

void DeclareOptions(CLI::App& app, Reading& reading) {
  app.name("velmora-sim");
  app.description(Description());
  app.footer(Footer());
  app.formatter(MakeHelpFormatter());
  reading.app = &app;
  std::vector<std::pair<CLI::Option*, const Declaration*>> declared;
  for (const Declaration& d : Declarations()) {
    declared.emplace_back(Declare(app, d, reading), &d);
    declared.back().first->group(d.group);
  }
  for (const auto& [option, d] : declared) {
    DeclareUse(app, *option, *d);
    DeclareBothDrugsUse(app, *option, *d);
  }
  app.set_help_flag("--help", "prints this text")->group(kOtherGroup);
  app.final_callback([&app, &reading] { CheckAcross(app, reading.options); });
}

}  // namespace cli

std::optional<DrugModel> FindModelNamed(Drug drug, const std::string& name) {
  return cli::FindModel(KineticsOf(drug), name);
}

bool ParseSimArguments(const std::vector<std::string>& args, SimOptions& options,
                       std::string& message) {
  CLI::App app;
  cli::Reading reading{options};
  cli::DeclareOptions(app, reading);
  std::vector<const char*> argv = {"velmora-sim"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    options.help = true;
  } catch (const CLI::ExtrasError&) {
    // CLI11 lists the extras last to first; the first is the one to name.
    message = "unknown option " + cli::Quoted(app.remaining().front()) + " (see --help)";
    return false;
  } catch (const CLI::ParseError& error) {
    // --help asks for the usage whatever else was given.
    options.help = app.get_help_ptr()->count() > 0;
    message = error.what();
    return options.help;
  }
  return true;
}

}  // namespace velmora::sim
