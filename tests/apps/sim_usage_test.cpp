// velmora-sim's --help and its manual page, both made from the option declarations: the same
// synopsis, the same groups and options in the same order, each with the same text.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/sim.h"
#include "tests/apps/run_sim.h"

namespace velmora::sim {
namespace {

using testing::Lines;
using testing::Remifentanil;
using testing::RunCommand;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Reads the --help text and the manual page back into plain lists and expects them to be equal.
// HelpEntries and ManEntries give the groups and options, HelpSynopsis and ManSynopsis the forms
// of the call; each undoes its own layout, indents on one side and roff requests on the other.
// Collapsed makes every run of blanks a single one, so it does not matter where an option's text
// wraps.
std::string Collapsed(const std::string& text) {
  std::istringstream words(text);
  std::string collapsed;
  for (std::string word; words >> word;) collapsed += (collapsed.empty() ? "" : " ") + word;
  return collapsed;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

// The help's groups ("Run:", "") and options ("--rate T=R", its help), in order.
Entries HelpEntries(const std::string& help) {
  Entries entries;
  // Set at the first group heading. Lines before it are passed over, and entries.back() below then
  // has an entry to add to.
  bool inOptions = false;
  for (const std::string& line : Lines(help)) {
    if (!line.empty() && line.back() == ':' && line.find(' ') != 0 &&
        line.find(": ") == line.npos) {
      entries.emplace_back(line, "");
      inOptions = true;
    } else if (inOptions && StartsWith(line, "  --")) {
      // The search starts past the indent, whose own two blanks would match at 0. In "  --rate T=R
      // text" the gap is at 12 and the name is "--rate T=R"; without a gap the whole line is the
      // name and the text comes from the lines below.
      const std::size_t gap = line.find("  ", 2);
      entries.emplace_back(line.substr(2, gap - 2), gap == line.npos ? "" : line.substr(gap));
    } else if (inOptions && StartsWith(line, "   ")) {
      entries.back().second += " " + line;
    }
  }
  for (auto& entry : entries) entry.second = Collapsed(entry.second);
  return entries;
}

std::string Unroff(std::string text) {
  // The order counts: \e comes last because it leaves a backslash. Replaced earlier, "\e-" would
  // become "\-" and then "-".
  const std::pair<const char*, const char*> escapes[] = {{"\\fB", ""}, {"\\fR", ""}, {"\\fI", ""},
                                                         {"\\fP", ""}, {"\\%", ""},  {"\\&", ""},
                                                         {"\\-", "-"}, {"\\e", "\\"}};
  for (const auto& [escape, plain] : escapes) {
    for (std::size_t at; (at = text.find(escape)) != text.npos;)
      text.replace(at, std::string(escape).size(), plain);
  }
  return text;
}

// A request's arguments as roff prints them: ".BI a \" b\"" gives "a b", ".RB [ c" "[c"; the
// two-font requests run their arguments together, the others put a blank between.
std::string RequestText(const std::string& line) {
  const std::size_t space = line.find(' ');
  const std::string request = line.substr(0, space);
  std::vector<std::string> arguments;
  // In '.BI a " b"' the second argument opens with a quote at 6 and closes at 9, so the 2
  // characters from 7 on are taken and the blank is kept. Without arguments, space is npos and the
  // loop does not run.
  for (std::size_t at = space; at < line.size();) {
    if (line[at] == ' ') {
      ++at;
    } else {
      const bool quoted = line[at] == '"';
      const std::size_t end = line.find(quoted ? '"' : ' ', at + 1);
      arguments.push_back(line.substr(at + quoted, end == line.npos ? end : end - at - quoted));
      at = end == line.npos ? line.size() : end + 1;
    }
  }
  const bool together = request.size() == 3;  // .BI, .IR, .RB
  std::string text;
  for (const std::string& argument : arguments) {
    text += (together || text.empty() ? "" : " ") + argument;
  }
  return Unroff(text);
}

// The manual's groups (.SS) and options (.TP), as HelpEntries gives them.
Entries ManEntries(const std::string& page) {
  Entries entries;
  bool tag = false;
  for (const std::string& line : Lines(page)) {
    if (StartsWith(line, ".SS ")) {
      entries.emplace_back(Unroff(line.substr(4)) + ":", "");
    } else if (line == ".TP") {
      tag = true;
    } else if (tag) {
      entries.emplace_back(RequestText(line), "");
      tag = false;
    } else if (StartsWith(line, ".PP") || StartsWith(line, ".SH")) {
      // The first paragraph or section after the options ends the reading; before any entry, such
      // lines are skipped.
      if (!entries.empty()) break;
    } else if (!entries.empty() && line != ".br") {
      entries.back().second += " " + Unroff(line);
    }
  }
  for (auto& entry : entries) entry.second = Collapsed(entry.second);
  return entries;
}

const char* const kTemplate = ".SH SYNOPSIS\n@SYNOPSIS@\n.SH OPTIONS\n@OPTIONS@\n.SH OUTPUT\n";

TEST(VelmoraSimUsage, ManualOptionsAreTheHelpsOptions) {
  const Entries help = HelpEntries(Usage());
  const Entries man = ManEntries(ManPage(kTemplate));
  // Guards the comparison below: two readers that found nothing would also agree.
  ASSERT_GT(help.size(), 20u) << Usage();
  EXPECT_EQ(man, help);
}

// The forms of the call, one per paragraph of the manual's synopsis and per line of the help's.
std::vector<std::string> ManSynopsis(const std::string& page) {
  // Begins with one empty form, as the first paragraph has no .PP before it.
  std::vector<std::string> forms(1);
  for (const std::string& line : Lines(page.substr(0, page.find(".SH OPTIONS")))) {
    if (line == ".PP") forms.emplace_back();
    if (line == ".PP" || StartsWith(line, ".SH")) continue;
    if (!forms.back().empty()) forms.back() += ' ';
    forms.back() += RequestText(line);
  }
  return forms;
}

std::vector<std::string> HelpSynopsis(const std::string& help) {
  std::vector<std::string> forms;
  for (const std::string& line : Lines(help.substr(0, help.find("\n\n")))) {
    // A form starts after "usage: " or seven blanks in, right under it. The text must open with
    // one of these three starts, since back() needs a form to add to.
    if (StartsWith(line, "usage: ") || StartsWith(line, "       v") ||
        StartsWith(line, "PATIENT:")) {
      forms.push_back(StartsWith(line, "usage: ") ? line.substr(7) : line);
    } else {
      // No blank is put in: the wrapped line's own indent parts the words, and Collapsed cuts it
      // to one.
      forms.back() += line;
    }
  }
  for (std::string& form : forms) form = Collapsed(form);
  return forms;
}

TEST(VelmoraSimUsage, ManualSynopsisIsTheHelps) {
  const std::vector<std::string> help = HelpSynopsis(Usage());
  ASSERT_EQ(help.size(), 6u) << Usage();
  // Some forms are spelled out, since help and manual come from the same declarations and could
  // agree on a wrong text.
  EXPECT_EQ(help[1],
            "velmora-sim PATIENT [--rate T=R]... [--bolus T=D]... --duration SECONDS [--every "
            "SECONDS] --with propofol|remifentanil [--with-rate T=R]... [--with-bolus T=D]... "
            "--pd");
  EXPECT_EQ(help[3], "velmora-sim PATIENT --parameters");
  EXPECT_EQ(help[4],
            "velmora-sim --replay FILE [--events] [--data-file] [--report FILE] [--every SECONDS] "
            "[--totals] [--syringe C]");
  EXPECT_EQ(ManSynopsis(ManPage(kTemplate)), help);
}

TEST(VelmoraSimUsage, ManualTemplateNeedsBothPlaces) {
  EXPECT_THROW(ManPage(".SH SYNOPSIS\n@SYNOPSIS@\n"), std::invalid_argument);
  EXPECT_THROW(ManPage("@OPTIONS@\n"), std::invalid_argument);
}

// --help asks for the usage, whatever else the line holds.
TEST(VelmoraSimUsage, HelpWinsOverBadValues) {
  // --help stands last in two of these and first in the third, so its place must not matter.
  for (const auto& args : {Remifentanil({"--help"}), Remifentanil({"--duration", "7", "--help"}),
                           testing::Args{"--help", "--drug", "ketamine"}}) {
    const testing::Result r = RunCommand(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, Usage());
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace velmora::sim
