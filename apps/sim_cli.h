// velmora-sim's command line, declared once for CLI11: each option's form, group, help, the
// calls it goes in, and how its values are checked and read. The parser, --help and the manual
// page are all made from these declarations.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "apps/sim.h"

namespace velmora::sim::cli {

// The calls an option goes in: kPatient for every call, else the bits of the calls.
enum Use : unsigned { kPatient = 0, kRun = 1, kPlan = 2, kParameters = 4, kReplay = 8, kPd = 16 };

// What the options read into. CLI11 checks and reads them in the order they are declared, so
// the drug is known by the time the model, the limits and the variant are checked.
struct Reading {
  SimOptions& options;
  bool drugGiven = false;
  // The app being parsed: which options were given at all, whatever their order.
  const CLI::App* app = nullptr;
};

struct Declaration {
  std::string name;   // "--rate"
  std::string form;   // its value: "T=R", "male|female"; empty for a flag
  std::string group;  // its heading in --help and in the manual
  std::string help;   // a paragraph the formatter wraps; '\n' starts a new line
  unsigned uses = kPatient;
  bool required = false;    // in each of its uses
  bool repeatable = false;  // otherwise given at most once
  // Adds the option's checks and where its values go; empty for a flag.
  std::function<void(CLI::Option&, Reading&)> read;
};

const std::vector<Declaration>& Declarations();

// Every declared option on `app`, reading into `reading`, with the checks across options, the
// description, the footer and the formatter of --help.
void DeclareOptions(CLI::App& app, Reading& reading);

// One form of the call: "velmora-sim PATIENT" and its options, or "PATIENT:" and the patient's.
struct SynopsisItem {
  std::string name, form;
  bool required = false, repeatable = false;
};
struct SynopsisLine {
  std::string lead;
  bool call = true;     // a form of the call, not the PATIENT line
  bool patient = true;  // a call that takes the patient (a replay reads it from the record)
  std::vector<SynopsisItem> items;
};
std::vector<SynopsisLine> Synopsis();

// The help's formatter: the synopsis, the description, each group with its options' help
// wrapped beside them, and the footer.
std::shared_ptr<CLI::Formatter> MakeHelpFormatter();

// The description above the options and the footer below them, as paragraphs; the footer opens
// with the number rule, which ends the manual's options.
std::string Description();
std::string Footer();
std::string NumberRule();

}  // namespace velmora::sim::cli
