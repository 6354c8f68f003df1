// velmora-sim's usage and manual page, both made from the option declarations: CLI11's formatter,
// told where the help column is and how wide to wrap, writes --help; the manual's synopsis and
// options are the same declarations and texts in roff.
#include <CLI/CLI.hpp>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "apps/sim.h"
#include "apps/sim_cli.h"

namespace velmora::sim {

namespace cli {

namespace {

// The limit for the synopsis, the description and the footer alike; the help of an option gets
// what is left beside its column, 92 - 26 = 66 characters.
constexpr std::size_t kUsageWidth = 92;
constexpr std::size_t kHelpColumn = 26;  // where an option's help starts

// `text` in lines no wider than `width`, broken at blanks; a '\n' in it always breaks.
std::string Wrapped(const std::string& text, std::size_t width) {
  std::string wrapped;
  std::istringstream lines(text);
  // An empty line in `text` goes through with no words and comes out as an empty line, so "a\n\nb"
  // keeps its gap. A '\n' at the very end adds nothing, because getline finds no further line
  // after it.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string out;
    // Reading by words drops leading blanks and turns a run of blanks into one, so an indent in
    // `text` does not survive.
    for (std::string word; words >> word;) {
      // With width 10, "abcd efghi" is 4 + 1 + 5 = 10 and stays on one line; one letter more
      // breaks it. A word longer than the width stands on a line of its own, uncut, and the test
      // for an empty `out` keeps a blank line from appearing before it.
      if (!out.empty() && out.size() + 1 + word.size() > width) {
        wrapped += out + "\n";
        out.clear();
      }
      out += (out.empty() ? "" : " ") + word;
    }
    wrapped += out + "\n";
  }
  // The caller adds the last line break itself. Empty text has produced no line, and pop_back on
  // an empty string is undefined.
  if (!wrapped.empty()) wrapped.pop_back();
  return wrapped;
}

// The dots go outside the brackets: an optional, repeatable item "--x" with form "F" reads "[--x
// F]...", a required one "--x F...".
std::string FormText(const SynopsisItem& item) {
  std::string text = item.name + (item.form.empty() ? "" : " " + item.form);
  if (!item.required) text = "[" + text + "]";
  return item.repeatable ? text + "..." : text;
}

// Forms joined into lines no wider than the usage, the first after `lead`, the others indented
// as far.
std::string WrappedForms(const std::string& lead, const std::vector<SynopsisItem>& items) {
  const std::string indent(lead.size(), ' ');
  std::string text;
  std::string line = lead;
  for (const SynopsisItem& item : items) {
    const std::string form = FormText(item);
    // A line no longer than the indent holds no form yet. Without that test a form too long for
    // the width would push out a line with nothing but the lead or blanks on it.
    if (line.size() > indent.size() && line.size() + 1 + form.size() > kUsageWidth) {
      text += line + "\n";
      line = indent;
    }
    line += " " + form;
  }
  return text + line + "\n";
}

std::string SynopsisText() {
  std::string text;
  bool first = true;
  for (const SynopsisLine& line : Synopsis()) {
    // The first call carries "usage: " and later ones seven blanks, so that the program names
    // stand under each other. A line that is no call has its lead at the margin and does not use
    // up `first`.
    const char* prefix = line.call ? (first ? "usage: " : "       ") : "";
    text += WrappedForms(prefix + line.lead, line.items);
    first = first && !line.call;
  }
  return text;
}

// Help and manual both pick their options here, by the exact group name, so the two list the same
// ones under a heading. The pointers are to options `app` owns and end with it.
std::vector<const CLI::Option*> OptionsOf(const CLI::App& app, const std::string& group) {
  return app.get_options(
      [&group](const CLI::Option* option) { return option->get_group() == group; });
}

// CLI11 calls make_help for the whole text; the inherited make_option then builds an option's
// entry from its name and the two overrides below. The name and the mode passed to make_help are
// ignored, so the layout is the same for each mode.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(kHelpColumn); }

  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    std::string text = SynopsisText() + "\n" + Wrapped(app->get_description(), kUsageWidth) + "\n";
    for (const std::string& group : app->get_groups()) {
      text += "\n" + group + ":\n";
      for (const CLI::Option* option : OptionsOf(*app, group)) text += make_option(option, false);
    }
    return text + "\n" + Wrapped(app->get_footer(), kUsageWidth) + "\n";
  }

  // Replaces what CLI11 would put after the name, such as defaults and a REQUIRED mark, by the
  // type name alone.
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_type_name().empty() ? "" : " " + option->get_type_name();
  }

  std::string make_option_desc(const CLI::Option* option) const override {
    return Wrapped(option->get_description(), kUsageWidth - kHelpColumn);
  }
};

// ---- roff ----

bool StartsOption(std::string_view text, std::size_t at) {
  // The letter after the dashes tells an option from a dash in running text: "--rate" is one, "--
  // " and "---" are not. `at` must lie within `text`, or compare throws.
  return text.compare(at, 2, "--") == 0 && at + 2 < text.size() && text[at + 2] >= 'a' &&
         text[at + 2] <= 'z';
}

// An option's name as roff: "\-\-rate".
std::string RoffName(std::string_view name) {
  std::string roff;
  // A bare '-' may be set as a typographic hyphen, which cannot be searched for or pasted into a
  // shell as an option.
  for (const char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
  return roff;
}

// Text as roff: backslashes escaped, option names in bold, a '\n' a line break, and no line
// that roff would read as a request.
std::string Roff(std::string_view text) {
  std::string roff;
  bool lineStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The zero-width "\&" takes the first place in the line, so text such as ".5 mg" is printed
    // instead of being read as a request. `lineStart` begins true because callers put the result
    // at the start of a line.
    if (lineStart && (c == '.' || c == '\'')) roff += "\\&";
    lineStart = false;
    if (StartsOption(text, i)) {
      std::size_t end = i + 2;
      // Lower-case letters and dashes belong to the name, so in "--every." the full stop stays
      // outside the bold.
      while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-'))
        ++end;
      roff += "\\fB" + RoffName(text.substr(i, end - i)) + "\\fP";
      // The loop's own ++i then lands on the first character after the name.
      i = end - 1;
    } else if (c == '\\') {
      roff += "\\e";
    } else if (c == '\n') {
      roff += "\n.br\n";
      lineStart = true;
    } else {
      roff += c;
    }
  }
  return roff;
}

// Forms are not hyphenated: "SEC-ONDS" reads as two words.
std::string RoffItem(const SynopsisItem& item) {
  const std::string more = item.repeatable ? "..." : "";
  const std::string name = "\\%" + RoffName(item.name);
  const std::string form = "\\%" + item.form;
  if (item.required) {
    // .BI sets its arguments in turn bold and italic and joins them without a blank; the quotes
    // keep the blank before the form inside the second argument.
    return item.form.empty() ? ".B " + name + more + "\n"
                             : ".BI " + name + " \" " + form + more + "\"\n";
  }
  if (item.form.empty()) return ".RB [ " + name + " ]" + more + "\n";
  // Three fonts need two macros: the bracket and name end one line, the form and closing bracket
  // make the next, and roff puts a blank between them.
  return ".RB [ " + name + "\n.IR " + form + " ]" + more + "\n";
}

std::string RoffSynopsis() {
  std::string roff;
  for (const SynopsisLine& line : Synopsis()) {
    if (!roff.empty()) roff += ".PP\n";
    if (!line.call) {
      roff += ".IR PATIENT :\n";
    } else {
      // Built from the flags and not from `lead`, so a changed lead in Synopsis() has to be
      // changed here too.
      roff += line.patient ? ".B velmora-sim\n.I PATIENT\n" : ".B velmora-sim\n";
    }
    for (const SynopsisItem& item : line.items) roff += RoffItem(item);
  }
  return roff;
}

// .TP takes the one line after it as the tag, so the result must stay a single line ending in
// '\n'.
std::string RoffTag(const CLI::Option& option) {
  const std::string name = RoffName(option.get_name());
  if (option.get_type_name().empty()) return ".B " + name + "\n";
  return ".BI " + name + " \" " + option.get_type_name() + "\"\n";
}

std::string RoffOptions(const CLI::App& app) {
  std::string roff;
  for (const std::string& group : app.get_groups()) {
    roff += ".SS " + Roff(group) + "\n";
    for (const CLI::Option* option : OptionsOf(app, group)) {
      roff += ".TP\n" + RoffTag(*option) + Roff(option->get_description()) + "\n";
    }
  }
  // .PP ends the indent of the last .TP, so the rule on numbers stands at the margin and not under
  // the last option.
  return roff + ".PP\n" + Roff(NumberRule()) + "\n";
}

// The placeholder is replaced with its line break, so `roff` must end in one itself. The first
// match is filled, and a template without one throws.
void Fill(std::string& page, const std::string& placeholder, const std::string& roff) {
  const std::string line = placeholder + "\n";
  const std::size_t at = page.find(line);
  if (at == std::string::npos) throw std::invalid_argument("the template has no " + placeholder);
  page.replace(at, line.size(), roff);
}

}  // namespace

std::vector<SynopsisLine> Synopsis() {
  const auto item = [](const Declaration& d) {
    return SynopsisItem{d.name, d.form, d.required, d.repeatable};
  };
  std::vector<SynopsisLine> lines;
  for (const unsigned use : {kRun, kPd, kPlan, kParameters}) {
    // `uses` is a set of bits, so an option shared by several uses appears in the line of each.
    // The reference holds until the next emplace_back, so a line is filled before another is
    // added.
    SynopsisLine& line = lines.emplace_back(SynopsisLine{"velmora-sim PATIENT", true, true, {}});
    for (const Declaration& d : Declarations()) {
      if (d.uses != kPatient && (d.uses & use) != 0) line.items.push_back(item(d));
    }
  }
  SynopsisLine& replay = lines.emplace_back(SynopsisLine{"velmora-sim", true, false, {}});
  // The replay's own first, then those it shares with a run.
  for (const bool own : {true, false}) {
    for (const Declaration& d : Declarations()) {
      if (d.uses != kPatient && (d.uses & kReplay) != 0 && (d.uses == kReplay) == own) {
        replay.items.push_back(item(d));
      }
    }
  }
  SynopsisLine& patient = lines.emplace_back(SynopsisLine{"PATIENT:", false, true, {}});
  for (const Declaration& d : Declarations()) {
    if (d.uses == kPatient) patient.items.push_back(item(d));
  }
  return lines;
}

std::shared_ptr<CLI::Formatter> MakeHelpFormatter() {
  return std::make_shared<HelpFormatter>();
}

std::string Description() {
  return "Replays an infusion record through the pharmacokinetic model and writes CSV: the plasma "
         "and effect-site concentrations after each 5-second tick whose end time is a multiple "
         "of --every. Schnider and Minto run once for each of the James, Hume and Janmahasatian "
         "lean body masses (columns james_plasma,james_effect,...); Eleveld runs once with its "
         "own fat-free mass (columns time_s,rate,plasma,effect). --model all runs the default "
         "model and Eleveld side by side, each with the figures it gives alone (columns "
         "james_plasma,...,janmahasatian_effect,eleveld_plasma,eleveld_effect). With --target it "
         "writes dosing advice instead: the bolus and the rates that bring one variant's effect "
         "site to each target and hold it there. With --replay it runs a case record the programs "
         "wrote again, or prints its events or its data file. With --pd it runs the other drug of "
         "--with beside the first and writes what the two effect sites mean together: the "
         "probabilities of tolerating laryngoscopy and of no response to shaking and shouting, "
         "the Eleveld BIS and the time to return of response.";
}

// Used by the footer and by the end of the manual's options, so that both state the same rule.
std::string NumberRule() {
  return "Numbers use the point as decimal separator whatever the locale. A blank anywhere in "
         "a value is refused, before a number as after it.";
}

std::string Footer() {
  return NumberRule() +
         " A rate or bolus above the drug library's hard limit, what no syringe pump gives, is "
         "refused; one above its soft limit, where the programs ask once more, runs as given and "
         "without a message, as the record of what was given. A patient is refused as the "
         "programs refuse one: a number out of range, or a patient a model run cannot describe "
         "(a lean body mass or fat-free mass not above 0, a parameter not positive, rate "
         "constants too fast for the tick).\n"
         "Exit codes: 0 done, 1 output not written, 2 bad arguments or a refused patient, 3 a "
         "tick whose concentrations are not finite or below 0 (the rows before it are written).";
}

}  // namespace cli

std::string Usage() {
  // Nothing is parsed here: the options are declared just to be printed. `options` and `reading`
  // come before `app` so that they outlive it.
  SimOptions options;
  cli::Reading reading{options};
  CLI::App app;
  cli::DeclareOptions(app, reading);
  return app.help();
}

std::string ManPage(std::string_view manualTemplate) {
  SimOptions options;
  cli::Reading reading{options};
  CLI::App app;
  cli::DeclareOptions(app, reading);
  std::string page(manualTemplate);
  cli::Fill(page, "@SYNOPSIS@", cli::RoffSynopsis());
  cli::Fill(page, "@OPTIONS@", cli::RoffOptions(app));
  return page;
}

}  // namespace velmora::sim
