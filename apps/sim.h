// velmora-sim: replays an infusion record through the engine and writes the concentrations of
// every chosen tick as CSV, exactly as the programs would have shown them; or prints the
// model's parameters for the patient.
#pragma once

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dosing_advice.h"
#include "engine/drug_kinetics.h"
#include "engine/infusion_record.h"

namespace velmora::sim {

// A rate confirmed `atSeconds` after Start, a whole number of milliseconds; it acts from then.
struct RateChange {
  double atSeconds = 0;
  double rate = 0;
};

// A dose per kg given `atSeconds` after Start, acting then.
struct Bolus {
  double atSeconds = 0;
  double dosePerKg = 0;
};

struct SimOptions {
  Drug drug = Drug::Remifentanil;                                   // until --drug is read
  ModelChoice model = KineticsOf(Drug::Remifentanil).defaultModel;  // and --model
  // --model all: the drug's default model, then each of its other models, side by side; `model`
  // stays the default and carries the Eleveld propofol options.
  bool allModels = false;
  double ratePerMinuteFactor = KineticsOf(Drug::Remifentanil).ratePerMinuteFactor;
  PatientRecord patient;
  std::vector<RateChange> rates;  // in the order given
  std::vector<Bolus> boluses;     // in the order given
  std::int64_t durationSeconds = 0;
  std::int64_t everySeconds = 30;
  std::optional<double> wakeLevel;  // adds the wake-up columns
  // --totals: adds the drug given since Start and its volume at the syringe's concentration
  // (--syringe, mg/ml or mcg/ml; with --replay the record's unless given).
  bool totals = false;
  std::optional<double> syringeConcentration;
  std::string saveRecordFile;   // --save-record: the run's case record goes there
  bool parametersOnly = false;  // --parameters: the model's parameters instead of a run
  // --target: a plan to reach and hold these instead of a run; the rates and boluses are the
  // history before the first.
  std::vector<TargetLevel> targets;  // in the order given
  PlanOptions plan;                  // its end is --duration
  std::size_t variant = 0;           // --variant: the lean-body-mass equation planned for
  bool help = false;                 // --help: the usage instead of anything else
  // --replay: a case record instead of the patient and the run, and what to print of it.
  std::string replayFile;
  enum class ReplayOutput {
    Columns,
    Events,
    DataFile,
    Report
  } replayOutput = ReplayOutput::Columns;
  std::string reportFile;  // --report: the case report goes there, as PDF
  // --pd: what the two drugs' effect sites mean together instead of the concentrations; --with
  // names the other drug, and --with-rate and --with-bolus give its record.
  bool pd = false;
  std::optional<Drug> withDrug;
  std::vector<RateChange> withRates;  // in the order given
  std::vector<Bolus> withBoluses;     // in the order given
};

// A checked time of --rate or --bolus in the record's milliseconds.
inline std::int64_t MsOf(double seconds) {
  return static_cast<std::int64_t>(std::llround(seconds * 1000));
}

std::string Usage();

// The manual page: `manualTemplate` with its lines @SYNOPSIS@ and @OPTIONS@ replaced by the
// synopsis and the options in roff, made from the declarations --help is made from. Throws
// std::invalid_argument when a line is missing.
std::string ManPage(std::string_view manualTemplate);

// Reads the arguments after the program name. On failure returns false with a one-line
// message naming the argument; a patient that a model run cannot describe is such a failure.
bool ParseSimArguments(const std::vector<std::string>& args, SimOptions& options,
                       std::string& message);

// The drug's model that --model calls `name` ("schnider"), if any.
std::optional<DrugModel> FindModelNamed(Drug drug, const std::string& name);

// The models to run, in the order of their columns; with --pd, every model of both drugs.
std::vector<ModelChoice> ChosenModels(const SimOptions& options);
// The models the pairings of --pd take their effect sites from, each once.
std::vector<ModelChoice> PairedModels(const SimOptions& options);

// Writes variant,V1,V2,V3,CL1,CL2,CL3,ke0 and a row per variant of each model; returns the exit
// code (0, or 1 when the output could not be written).
int PrintParameters(const SimOptions& options, std::ostream& out, std::ostream& err);

// Writes time_s,bolus,rate: the plan's steps; returns the exit code (0, 1 when the output could
// not be written, 3 when a dose is not finite).
int PrintPlan(const SimOptions& options, std::ostream& out, std::ostream& err);

// Appends `value` in the shortest form that reads back to it.
void AppendNumber(std::string& line, double value);
// Writes `csv` and returns 0, or 1 after a message on err when it could not be written.
int WriteOut(const std::string& csv, std::ostream& out, std::ostream& err);

// The record of rates and boluses as given, for one model, ticks up to --duration.
InfusionRecord RecordOf(const SimOptions& options, const ModelChoice& model);

// Writes the case record of the run `options` describe to options.saveRecordFile: its patient,
// models, rates and boluses (per kg, as given), the syringe's concentration and its end; returns
// 0, or 1 after a message on err when it could not be written.
int SaveCaseRecord(const SimOptions& options, std::ostream& err);

// Runs the ticks and writes the CSV; returns the exit code (0, or 3 when a tick's concentrations
// are not finite or below 0: the rows before it are written, then a message on err).
int RunSimulation(const SimOptions& options, std::ostream& out, std::ostream& err);

// Whether a tick's concentrations are below 0, which no body gives.
bool AnyBelowZero(const TickConcentrations& c);
// Writes the rows before the tick that failed and says what failed; returns 3.
int TickFailed(const std::string& csv, const char* what, std::size_t tick, std::ostream& out,
               std::ostream& err);

// Runs both drugs' ticks and writes, per pairing, P_TOL, P_TOSS and the time to return of
// response, with the Eleveld BIS; returns the exit code as RunSimulation.
int PrintInteraction(const SimOptions& options, std::ostream& out, std::ostream& err);

// Replays options.replayFile as options.replayOutput says; returns the exit code (0, 1 when the
// output could not be written, 2 when the record cannot be read or is refused, with its line
// number, 3 as RunSimulation).
int RunReplay(const SimOptions& options, std::ostream& out, std::ostream& err);

// The whole program: 0 done, 2 bad arguments or a refused patient (nothing on out), 3 a tick
// whose concentrations are not finite or below 0.
int RunSim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace velmora::sim
