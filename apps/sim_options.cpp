// velmora-sim's options: each declared once, with its form in the synopsis, its help, how its
// value is read and checked, and where it applies. CLI11 splits the command line by these
// declarations; the messages are the program's own, one line naming the argument.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "apps/sim.h"
#include "engine/number_rule.h"

namespace velmora::sim {

namespace {

// Turns the command line into a SimOptions, or into one line saying what is wrong, and builds the
// usage text from the same table of declarations. Parsing goes in fixed steps: CLI11 splits the
// arguments and its callbacks read most values at once, then the combination of options is
// checked, then the values that depend on the drug are read, and last the times are compared with
// each other. A failed step throws ParseFailure, which ends the parsing and becomes the caller's
// message. The order of the declarations matters, because reading, checking and help all follow
// it.
constexpr std::int64_t kMaxDurationSeconds = 366LL * 24 * 3600;
// Accepted by --model beside the real model names. It has no DrugModel value: reading it sets
// `allModels` and leaves the chosen model at the drug's default.
constexpr const char* kAllModels = "all";
constexpr std::size_t kUsageWidth = 92;
constexpr std::size_t kHelpColumn = 15;  // where an option's help starts

// Where an option goes: the synopsis line it is on and the uses it may be given in.
enum Use : unsigned { kPatient = 0, kRun = 1, kPlan = 2, kParameters = 4 };

// The option's own part of the reading: its value into the options, or a message.
using Reader = std::function<bool(const std::string& text, SimOptions&, std::string& message)>;

// One row of the option table. Declare registers it with CLI11, CheckGiven applies its uses and
// counts, and Synopsis and OptionHelp print it, so a new option needs a row here and no change in
// those functions.
struct Declaration {
  // With the leading dashes. It is also the key under which values are kept for later reading, and
  // OptionIn matches it against CLI11's messages.
  std::string name;
  std::string form;    // in the synopsis: "--sex male|female", "[--rate SECONDS=RATE]..."
  std::string column;  // the help's first column: "--rate T=R"
  std::string help;    // its lines, the first beside the column
  // A set of Use bits. kPatient is 0, so it cannot be found with a bit test and has to be compared
  // for equality; such an option applies in every use.
  unsigned uses = kPatient;
  // CheckGiven asks for it only where the option applies, so --duration, marked for a run and a
  // plan, may be left out with --parameters.
  bool required = false;    // in each of its uses; --duration only where it runs the model
  bool repeatable = false;  // otherwise given at most once
  bool flag = false;        // takes no value
  // CLI11's callback then only stores the texts, and ReadAfterDrug reads them once the drug and
  // the set of options are settled.
  bool afterDrug = false;   // read once the drug is known
  // Called once per value given. It is empty for flags, which Declare registers without a
  // callback, so it must not be called for them.
  Reader read;
};

// A type of its own, unrelated to CLI11's errors, so that one thrown inside a CLI11 callback
// passes the handlers in Split unchanged and reaches ParseSimArguments with its message intact.
class ParseFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// For times in messages: 7.5 gives "7.5", where std::to_string would give "7.500000". to_chars
// writes no terminating zero, so the string is built up to the pointer it returns.
std::string ShortestText(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The number rule of the programs' edits; values beyond the double range are refused.
std::optional<double> ReadNumber(const std::string& option, const std::string& text,
                                 std::string& message) {
  // An errorPos of 0 means that the whole text was read; any other value is a refusal. The range
  // is checked separately below, when the parsed value is narrowed to a double.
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
  // An empty value means that ReadNumber has already written its message, which must stay as it
  // is. The negated comparison would refuse a NaN too, which `*value < 0` would let through.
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

// A length of time in whole ticks. With 5-second ticks, 30 is accepted, while 0, 7.5 and 12 are
// refused, the last because 12 % 5 is 2.
std::optional<std::int64_t> ReadTickSeconds(const std::string& option, const std::string& text,
                                            std::string& message) {
  const std::optional<double> value = ReadNumber(option, text, message);
  if (!value) return std::nullopt;
  const double seconds = *value;
  // The range comes first on purpose: it stops the evaluation before the cast, which is undefined
  // for a double that does not fit the integer. The floor test must also precede the cast, since
  // the cast would cut 5.5 to 5 and let it pass.
  if (!(seconds > 0 && seconds <= kMaxDurationSeconds) || std::floor(seconds) != seconds ||
      static_cast<std::int64_t>(seconds) % velmora::kTickSeconds != 0) {
    message = option + " " + Quoted(text) + " must be a positive multiple of 5 seconds, at most " +
              std::to_string(kMaxDurationSeconds);
    return std::nullopt;
  }
  return static_cast<std::int64_t>(seconds);
}

using NumberReader = std::optional<double> (*)(const std::string&, const std::string&,
                                               std::string&);

// "SECONDS=VALUE": a time of 0 or more and a value read by `readValue`.
std::optional<std::pair<double, double>> ReadTimed(const std::string& option,
                                                   const std::string& text, const char* valueName,
                                                   NumberReader readValue, std::string& message) {
  // Splits at the first '=', so "60=0.1" gives the time 60 and the value text "0.1". Any further
  // '=' stays in the value text and is left to the number reader. An error in either half quotes
  // that half alone.
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) {
    message = option + " " + Quoted(text) + " must be SECONDS=" + valueName;
    return std::nullopt;
  }
  const std::optional<double> at = ReadAtLeastZero(option, text.substr(0, equals), message);
  if (!at) return std::nullopt;
  const std::optional<double> value = readValue(option, text.substr(equals + 1), message);
  if (!value) return std::nullopt;
  return std::pair{*at, *value};
}

// A reader that stores what `read` gives into the field `field` picks.
template <typename T, typename Read, typename Field>
Reader Into(const std::string& name, Read read, Field field) {
  // The captures are copies because the reader outlives this call inside the static declarations.
  // The field is written only after a successful read, and the cast converts to the field's own
  // type: --change-every is read as an integer and stored as a double.
  return [name, read, field](const std::string& text, SimOptions& options, std::string& message) {
    const std::optional<T> value = read(name, text, message);
    if (value)
      field(options) = static_cast<std::remove_reference_t<decltype(field(options))>>(*value);
    return value.has_value();
  };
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

std::string Lower(std::string_view text) {
  std::string name(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char may hold.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

std::string ModelName(DrugModel model) {
  return Lower(DescribeModel(model).name);
}

// The drug's default model first, "all" last: "schnider, eleveld or all".
std::string ModelNames(const DrugKinetics& kinetics) {
  // The default and "all" are always there, so the list has at least two names and the last is
  // always joined with " or ". For a drug with one other model the separators are ", " and then "
  // or ".
  std::vector<std::string> names = {ModelName(kinetics.defaultModel)};
  for (DrugModel model : kinetics.otherModels) names.push_back(ModelName(model));
  names.emplace_back(kAllModels);
  std::string text = names.front();
  for (std::size_t i = 1; i < names.size(); ++i) {
    text += (i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return text;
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

// Sets everything that follows from the drug together: the model goes back to the drug's default
// and the rate factor to the drug's own. A --model read before this would be overwritten, which is
// why that option is marked `afterDrug`.
bool ReadDrug(const std::string& text, SimOptions& options, std::string& message) {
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

bool ReadSex(const std::string& text, SimOptions& options, std::string& message) {
  if (text != "male" && text != "female") {
    message = "--sex " + Quoted(text) + " must be male or female";
    return false;
  }
  options.patient.isMale = text == "male";
  return true;
}

// The names allowed depend on `options.drug`, so the drug must have been read. With "all",
// `options.model` is left at the drug's default, which RunsModel and ChosenModels rely on.
bool ReadModel(const std::string& text, SimOptions& options, std::string& message) {
  const DrugKinetics& kinetics = KineticsOf(options.drug);
  if (text == kAllModels) {
    options.allModels = true;
  } else if (const std::optional<DrugModel> found = FindModel(kinetics, text)) {
    options.model = *found;
  } else {
    message = "--model " + Quoted(text) + " must be " + ModelNames(kinetics) + " for " +
              std::string(kinetics.name);
    return false;
  }
  return true;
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

// "--opioid" with "yes" and "no" sets opioids; "--site" with "venous" and "arterial", venous.
Reader EleveldPropofolOption(const std::string& option) {
  // One reader serves both options, as each picks one of two words for a bool: "yes" and "venous"
  // store true, "no" and "arterial" store false. The model is checked before the word, so with
  // another model the message is about the model even when the word is wrong as well.
  return [option](const std::string& text, SimOptions& options, std::string& message) {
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
  };
}

// The lean-body-mass equations of the drug's default model: "james, hume or janmahasatian".
std::string VariantNames(DrugModel model, const std::string& lastSeparator) {
  std::string names;
  const std::size_t count = VariantCount(model);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) names += i + 1 == count ? lastSeparator : ", ";
    names += VariantName(model, i);
  }
  return names;
}

// Stores the position of the name among the model's variants, so the index has meaning only
// together with `options.model`. It needs the final model and `allModels`, hence the late reading.
// A model with a single variant is refused, as there is nothing to choose.
bool ReadVariant(const std::string& text, SimOptions& options, std::string& message) {
  const DrugModel model = options.model.model;
  if (options.allModels || VariantCount(model) < 2) {
    message = "--variant applies to models with several lean body masses (" +
              ModelName(KineticsOf(options.drug).defaultModel) + "), not to " +
              (options.allModels ? std::string(kAllModels) : ModelName(model));
    return false;
  }
  for (std::size_t i = 0; i < VariantCount(model); ++i) {
    if (VariantName(model, i) == text) {
      options.variant = i;
      return true;
    }
  }
  message = "--variant " + Quoted(text) + " must be " + VariantNames(model, " or ");
  return false;
}

// One line per drug. The line breaks carry no indentation, because OptionHelp adds it after each
// newline.
std::string ModelUsage() {
  std::string text;
  for (const DrugKinetics& kinetics : kDrugKinetics) {
    if (!text.empty()) text += ";\n";
    text += std::string(kinetics.name) + ": " + ModelNames(kinetics) + " (default " +
            ModelName(kinetics.defaultModel) + ")";
  }
  return text;
}

// "propofol (Schnider; rate in mg/kg/hr, concentrations in mcg/ml) or", and a line like it for
// each further drug.
std::string DrugUsage() {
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

// The table is built on the first call and lives to the end of the program, so the callbacks made
// by Declare may keep references to its rows. Its order is meaningful: --model stands before
// --opioid, --site and --variant, which look at the chosen model, and the synopsis and the help
// print the rows as they stand.
const std::vector<Declaration>& Declarations() {
  using O = SimOptions;
  static const std::vector<Declaration> declarations = {
      {.name = "--drug",
       .form = "--drug " + DrugNames("|"),
       .column = "--drug",
       .help = DrugUsage(),
       .required = true,
       .read = ReadDrug},
      {.name = "--sex",
       .form = "--sex male|female",
       .column = "--sex",
       .help = "male or female",
       .required = true,
       .read = ReadSex},
      {.name = "--age",
       .form = "--age YEARS",
       .column = "--age",
       .help = "years, 0 or more",
       .required = true,
       .read = Into<double>("--age", ReadAtLeastZero,
                            [](O& o) -> double& { return o.patient.ageYears; })},
      {.name = "--height",
       .form = "--height METRES",
       .column = "--height",
       .help = "metres, more than 0",
       .required = true,
       .read = Into<double>("--height", ReadAboveZero,
                            [](O& o) -> double& { return o.patient.heightMetres; })},
      {.name = "--weight",
       .form = "--weight KG",
       .column = "--weight",
       .help = "kilograms, more than 0",
       .required = true,
       .read = Into<double>("--weight", ReadAboveZero,
                            [](O& o) -> double& { return o.patient.weightKg; })},
      {.name = "--model",
       .form = "[--model NAME]",
       .column = "--model",
       .help = ModelUsage(),
       .afterDrug = true,
       .read = ReadModel},
      {.name = "--opioid",
       .form = "[--opioid yes|no]",
       .column = "--opioid",
       .help = "yes (default) or no: opioids given with propofol (Eleveld propofol)",
       .afterDrug = true,
       .read = EleveldPropofolOption("--opioid")},
      {.name = "--site",
       .form = "[--site arterial|venous]",
       .column = "--site",
       .help = "arterial (default) or venous sampling (Eleveld propofol)",
       .afterDrug = true,
       .read = EleveldPropofolOption("--site")},
      {.name = "--rate",
       .form = "[--rate SECONDS=RATE]...",
       .column = "--rate T=R",
       .help = "rate R confirmed T seconds after Start; it acts from the first tick\n"
               "that starts at or after T. Repeatable; the rate is 0 until the first.\n"
               "With --target, the history before the first target.",
       .uses = kRun | kPlan,
       .repeatable = true,
       .read =
           [](const std::string& text, O& o, std::string& message) {
             // A rate of 0 is allowed, as it stops the infusion. The changes are kept in the order
             // given; RecordOf sorts them by time later.
             const auto timed = ReadTimed("--rate", text, "RATE", ReadAtLeastZero, message);
             if (timed) o.rates.push_back({timed->first, timed->second});
             return timed.has_value();
           }},
      {.name = "--bolus",
       .form = "[--bolus SECONDS=DOSE]...",
       .column = "--bolus T=D",
       .help = "D mg/kg (propofol) or mcg/kg (remifentanil) given at the start of the\n"
               "first tick that starts at or after T. Repeatable; boluses of one tick\n"
               "add up. With --target, the history before the first target.",
       .uses = kRun | kPlan,
       .repeatable = true,
       .read =
           [](const std::string& text, O& o, std::string& message) {
             const auto timed = ReadTimed("--bolus", text, "DOSE", ReadAtLeastZero, message);
             if (timed) o.boluses.push_back({timed->first, timed->second});
             return timed.has_value();
           }},
      {.name = "--target",
       .form = "--target SECONDS=LEVEL...",
       .column = "--target T=C",
       .help = "instead of a run, the plan that brings the effect site to C (more than\n"
               "0, in the concentration unit) from the first tick at or after T and\n"
               "holds it there: time_s,bolus,rate, a row at each target (its bolus or\n"
               "0) and at each change of rate. Repeatable.",
       .uses = kPlan,
       .repeatable = true,
       .read =
           [](const std::string& text, O& o, std::string& message) {
             // Unlike a rate or a bolus, a level must be above 0. A non-empty `targets` is also
             // what makes UseOf and RunSim treat the command as a plan.
             const auto timed = ReadTimed("--target", text, "LEVEL", ReadAboveZero, message);
             if (timed) o.targets.push_back({timed->first, timed->second});
             return timed.has_value();
           }},
      {.name = "--duration",
       .form = "--duration SECONDS",
       .column = "--duration",
       .help = "seconds, a positive multiple of 5 (at most 366 days); with --target,\n"
               "the end of the plan",
       .uses = kRun | kPlan,
       .required = true,
       .read = Into<std::int64_t>("--duration", ReadTickSeconds,
                                  [](O& o) -> std::int64_t& { return o.durationSeconds; })},
      {.name = "--every",
       .form = "[--every SECONDS]",
       .column = "--every",
       .help = "seconds between rows, a positive multiple of 5 (default 30)",
       .uses = kRun,
       .read = Into<std::int64_t>("--every", ReadTickSeconds,
                                  [](O& o) -> std::int64_t& { return o.everySeconds; })},
      {.name = "--wake",
       .form = "[--wake LEVEL]",
       .column = "--wake L",
       .help = "adds james_wake_s,hume_wake_s,janmahasatian_wake_s (wake_s with one\n"
               "variant): seconds (rounded up) until the effect site falls to L or\n"
               "below if the infusion stopped at that row; empty beyond 24 hours.\n"
               "L > 0, in the concentration unit. With --model all, eleveld_wake_s\n"
               "follows the three.",
       .uses = kRun,
       .read =
           [](const std::string& text, O& o, std::string& message) {
             // The level's presence, not its size, is what adds the wake-up columns to the output,
             // so it stays empty unless a valid value was read.
             const std::optional<double> level = ReadAboveZero("--wake", text, message);
             if (level) o.wakeLevel = level;
             return level.has_value();
           }},
      {.name = "--change-every",
       .form = "[--change-every SECONDS]",
       .column = "--change-every S",
       .help = "seconds between the plan's rate changes, a positive multiple of 5\n"
               "(default 300)",
       .uses = kPlan,
       .read = Into<std::int64_t>("--change-every", ReadTickSeconds,
                                  [](O& o) -> double& { return o.plan.changeEverySeconds; })},
      {.name = "--rate-step",
       .form = "[--rate-step STEP]",
       .column = "--rate-step S",
       .help = "the pump's step: each planned rate rounded to the nearest multiple of\n"
               "S (halves up), the plan going on from the rounded rate (default: none)",
       .uses = kPlan,
       .read = Into<double>("--rate-step", ReadAboveZero,
                            [](O& o) -> double& { return o.plan.rateStep; })},
      {.name = "--min-bolus",
       .form = "[--min-bolus DOSE]",
       .column = "--min-bolus D",
       .help = "per kg; a smaller bolus is not advised (default 0)",
       .uses = kPlan,
       .read = Into<double>("--min-bolus", ReadAtLeastZero,
                            [](O& o) -> double& { return o.plan.minBolusPerKg; })},
      {.name = "--variant",
       .form = "[--variant james|hume|janmahasatian]",
       .column = "--variant",
       .help = "the lean body mass the plan is for (Schnider and Minto; default\n"
               "james); Eleveld has its own",
       .uses = kPlan,
       .afterDrug = true,
       .read = ReadVariant},
      {.name = "--parameters",
       .form = "--parameters",
       .column = "--parameters",
       .help = "instead of a run, variant,V1,V2,V3,CL1,CL2,CL3,ke0 (litres, litres per\n"
               "minute, per minute), a row per variant; --duration is not needed",
       .uses = kParameters,
       .flag = true,
       .read = {}},
      {.name = "--help",
       .form = "",
       .column = "--help",
       .help = "this text",
       .flag = true,
       .read = {}},
  };
  return declarations;
}

// Null when the name is not declared, including the empty name OptionIn gives when it recognises
// nothing; callers must check.
const Declaration* Declared(const std::string& name) {
  for (const Declaration& d : Declarations()) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

// Forms joined into lines no wider than the usage, the first after `lead`, the others indented
// as far.
std::string Wrapped(const std::string& lead, const std::vector<std::string>& forms) {
  const std::string indent(lead.size(), ' ');
  std::string text;
  std::string line = lead;
  for (const std::string& form : forms) {
    // The first condition keeps a form that is too wide by itself from leaving an empty line
    // before it. The 1 is the space before the form: a line of 80 characters still takes a form of
    // 11, which makes 92, but not one of 12.
    if (line.size() > indent.size() && line.size() + 1 + form.size() > kUsageWidth) {
      text += line + "\n";
      line = indent;
    }
    line += " " + form;
  }
  return text + line + "\n";
}

std::vector<std::string> FormsFor(unsigned use) {
  std::vector<std::string> forms;
  for (const Declaration& d : Declarations()) {
    // The patient's options are left out of each synopsis line, as they stand there as the word
    // PATIENT and are listed once at the end. An option of several uses, such as --duration,
    // appears on each of their lines.
    if (d.uses == kPatient || (d.uses & use) == 0) continue;
    forms.push_back(d.form);
  }
  return forms;
}

std::string Synopsis() {
  std::vector<std::string> patient;
  for (const Declaration& d : Declarations()) {
    // --help counts as a patient option because it has no use bits; its empty form keeps it out of
    // the synopsis.
    if (d.uses == kPatient && !d.form.empty()) patient.push_back(d.form);
  }
  // The three leads have the same length, so the wrapped lines of all uses are indented alike.
  return Wrapped("usage: velmora-sim PATIENT", FormsFor(kRun)) +
         Wrapped("       velmora-sim PATIENT", FormsFor(kPlan)) +
         Wrapped("       velmora-sim PATIENT", FormsFor(kParameters)) +
         Wrapped("PATIENT:", patient);
}

// "  --rate T=R   rate R confirmed...", continuation lines under the first; a column too wide
// for its place puts the help on the next line.
std::string OptionHelp(const Declaration& d) {
  const std::string indent(kHelpColumn, ' ');
  std::string text = "  " + d.column;
  // The 1 keeps at least one space between column and help. "  --parameters" has 14 characters and
  // just fits, with one space; "  --rate-step S" has 15, so its help moves to the next line.
  if (text.size() + 1 > kHelpColumn) {
    text += "\n" + indent;
  } else {
    text += std::string(kHelpColumn - text.size(), ' ');
  }
  for (const char c : d.help) {
    text += c;
    if (c == '\n') text += indent;
  }
  return text + "\n";
}

// May be called from inside a CLI11 callback; the exception then passes through CLI11's parse. It
// never returns, so callers need no return after it.
void Fail(const std::string& message) {
  throw ParseFailure(message);
}

// The declared option a CLI11 message is about: "--name: ..." or, of a flag, "name was ...".
std::string OptionIn(const std::string& message) {
  // The colon or space after the name keeps "--rate" from matching a message about "--rate-step".
  // Should several names still match, the longest wins. The result is empty when none does.
  std::string found;
  for (const Declaration& d : Declarations()) {
    const bool named =
        message.rfind(d.name + ":", 0) == 0 || message.rfind(d.name.substr(2) + " ", 0) == 0;
    if (named && d.name.size() > found.size()) found = d.name;
  }
  return found;
}

// Each option's values in the order given, read by its declaration as CLI11 runs the options'
// callbacks (in declaration order: the drug before the others).
void Declare(CLI::App& app, const Declaration& d, SimOptions& options,
             std::map<std::string, std::vector<std::string>>& later) {
  // Flags get no callback: their presence and repeats are counted afterwards in CheckGiven.
  // Without the override, "--parameters=x" is an error that Split reports as "takes no value".
  if (d.flag) {
    app.add_flag(d.name)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->disable_flag_override();
    return;
  }
  // Holds references to the row, `options` and `later`, so all three must live until the parse is
  // over. Repeats are refused before the value is put aside, so the check covers the late options
  // as well.
  const CLI::callback_t read = [&d, &options, &later](const CLI::results_t& texts) {
    if (!d.repeatable && texts.size() > 1) Fail(d.name + " is given more than once");
    if (d.afterDrug) {
      later[d.name] = texts;
      return true;
    }
    std::string message;
    for (const std::string& text : texts) {
      if (!d.read(text, options, message)) Fail(message);
    }
    // False would make CLI11 raise a conversion error in its own words, so a bad value throws
    // through Fail instead and this point means success.
    return true;
  };
  // One value per occurrence: in "--rate 0=1 30=2" the second text is not taken and ends up among
  // the unknown arguments. TakeAll hands over every occurrence, which repeatable options need and
  // which lets the callback notice the repeats of the others.
  app.add_option(d.name, read)
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Splits the arguments; what CLI11 itself refuses becomes the program's message.
void Split(CLI::App& app, const std::vector<std::string>& args) {
  // A local copy also because CLI11 takes a non-const vector here and changes it while parsing.
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 reads from the back
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& mismatch) {
    // ArgumentMismatch is itself a ParseError, so its handler has to stand before the general one.
    // Only the option's name is taken from CLI11's text; whether the option is a flag decides the
    // wording.
    const std::string option = OptionIn(mismatch.what());
    const Declaration* d = Declared(option);
    Fail(option + (d != nullptr && d->flag ? " takes no value" : " needs a value"));
  } catch (const CLI::ParseError& error) {
    Fail(std::string(error.what()) + " (see --help)");
  }
  // Extras are allowed in the parser, so they do not throw and have to be looked for here. Only
  // the first is named.
  if (!app.remaining().empty())
    Fail("unknown option " + Quoted(app.remaining().front()) + " (see --help)");
}

// Targets take precedence: with both --target and --parameters the use is a plan, and CheckGiven
// then refuses --parameters as not going with it. Valid only after Split, whose callbacks fill the
// targets.
unsigned UseOf(const SimOptions& options) {
  if (!options.targets.empty()) return kPlan;
  return options.parametersOnly ? kParameters : kRun;
}

// Judges which options were given, not their values, so it must follow Split. It runs before
// ReadAfterDrug, so a missing --drug is reported as such and --model is not judged against the
// initial drug.
void CheckGiven(const CLI::App& app, SimOptions& options) {
  options.parametersOnly = app.count("--parameters") > 0;
  const unsigned use = UseOf(options);
  for (const Declaration& d : Declarations()) {
    const std::size_t given = app.count(d.name);
    if (d.flag && given > 1) Fail(d.name + " is given more than once");
    const bool applies = d.uses == kPatient || (d.uses & use) != 0;
    if (given == 0) {
      if (d.required && applies) Fail(d.name + " is missing (see --help)");
      continue;
    }
    // A run's or the parameters' options were always taken together; a plan's stand apart.
    if (use == kPlan && !applies) Fail(d.name + " does not go with --target");
    // The equality singles out the options of a plan alone, such as --rate-step. Those shared with
    // a run, such as --rate, pass, and so does a run's --wake beside --parameters.
    if (use != kPlan && d.uses == kPlan) Fail(d.name + " goes with --target only");
  }
}

void ReadAfterDrug(const std::map<std::string, std::vector<std::string>>& later,
                   SimOptions& options) {
  // Goes by the declarations rather than by the map, so that --model is settled before the options
  // that depend on it, whatever order they were typed in.
  for (const Declaration& d : Declarations()) {
    const auto texts = later.find(d.name);
    if (texts == later.end()) continue;
    std::string message;
    for (const std::string& text : texts->second) {
      if (!d.read(text, options, message)) Fail(message);
    }
  }
  // Can be checked only here, as `allModels` is not known until --model has been read in the loop
  // above.
  if (!options.targets.empty() && options.allModels) {
    Fail("--target plans for one model, not --model " + std::string(kAllModels));
  }
}

// Every time must lie within the duration (with none, as for --parameters, there is nothing to
// be past); with --target, the history before the first target.
void CheckTimes(const SimOptions& options, bool durationGiven) {
  // Without --duration this is 0 and every later time would seem to be past it, hence the separate
  // `durationGiven`. A time equal to the duration is accepted.
  const double duration = static_cast<double>(options.durationSeconds);
  std::optional<double> firstTarget;
  // Targets may be given in any order, so the earliest is searched for rather than taken from the
  // front.
  for (const TargetLevel& target : options.targets) {
    if (!firstTarget || target.seconds < *firstTarget) firstTarget = target.seconds;
  }
  std::vector<std::pair<const char*, double>> times;
  for (const RateChange& change : options.rates) times.emplace_back("--rate", change.atSeconds);
  for (const Bolus& bolus : options.boluses) times.emplace_back("--bolus", bolus.atSeconds);
  for (const TargetLevel& target : options.targets) times.emplace_back("--target", target.seconds);
  for (const auto& [option, at] : times) {
    if (durationGiven && at > duration) {
      Fail(std::string(option) + " time " + ShortestText(at) + " is past --duration " +
           std::to_string(options.durationSeconds));
    }
    const bool history = std::string_view(option) != "--target";
    // Compared by tick, not by second, because an event acts from the first tick starting at or
    // after its time. With a first target at 12 s, which acts from 15 s, a rate at 11 s falls on
    // that same tick and is refused, while one at 10 s is accepted.
    if (history && firstTarget &&
        InfusionRecord::TickAtOrAfter(at) >= InfusionRecord::TickAtOrAfter(*firstTarget)) {
      Fail(std::string(option) + " time " + ShortestText(at) +
           " is not before the first --target (" + ShortestText(*firstTarget) + " s)");
    }
  }
}

}  // namespace

std::string Usage() {
  std::string text = Synopsis() +
                     "\n"
                     "Replays an infusion record through the pharmacokinetic model and writes CSV: "
                     "the\n"
                     "plasma and effect-site concentrations after each 5-second tick whose end "
                     "time is a\n"
                     "multiple of --every. Schnider and Minto run once for each of the James, "
                     "Hume and\n"
                     "Janmahasatian lean body masses (columns james_plasma,james_effect,...); "
                     "Eleveld runs\n"
                     "once with its own fat-free mass (columns time_s,rate,plasma,effect). "
                     "--model all runs\n"
                     "the default model and Eleveld side by side, each with the figures it gives "
                     "alone\n"
                     "(columns james_plasma,...,janmahasatian_effect,eleveld_plasma,eleveld_effect)"
                     ".\n"
                     "With --target it writes dosing advice instead: the bolus and the rates that "
                     "bring\n"
                     "one variant's effect site to each target and hold it there.\n"
                     "\n";
  // The options follow in declaration order, so a new row of the table shows up here by itself.
  for (const Declaration& d : Declarations()) text += OptionHelp(d);
  return text +
         "\n"
         "A model parameter that is not positive is named on standard error; the run goes on.\n"
         "Numbers use the point as decimal separator. Exit codes: 0 done, 1 output not\n"
         "written, 2 bad arguments, 3 concentrations not finite.\n";
}

// On failure `options` may be partly filled, since callbacks store values before a later argument
// is found wrong; the caller must not use it then. On success `message` is left untouched.
bool ParseSimArguments(const std::vector<std::string>& args, SimOptions& options,
                       std::string& message) {
  try {
    CLI::App app("", "velmora-sim");
    app.set_help_flag();  // --help is answered before any reading
    app.allow_extras();   // named as unknown, in the program's words
    std::map<std::string, std::vector<std::string>> later;
    // The whole table must be registered before Split, as a name CLI11 does not know would count
    // as an unknown option. `app`, `later` and `options` stay alive through all the steps that use
    // the callbacks' references.
    for (const Declaration& d : Declarations()) Declare(app, d, options, later);
    Split(app, args);
    CheckGiven(app, options);
    ReadAfterDrug(later, options);
    CheckTimes(options, app.count("--duration") > 0);
  } catch (const ParseFailure& failure) {
    message = failure.what();
    return false;
  }
  return true;
}

}  // namespace velmora::sim
