// velmora-sim: replays an infusion record through the engine and writes the six
// concentrations of every chosen tick as CSV, exactly as the programs would have shown them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/drug_kinetics.h"

namespace velmora::sim {

inline constexpr std::int64_t kTickSeconds = 5;

// A rate confirmed `atSeconds` after Start; it acts from the first tick starting at or after it.
struct RateChange {
  double atSeconds = 0;
  double rate = 0;
};

struct SimOptions {
  DrugModel model = KineticsOf(Drug::Remifentanil).defaultModel;  // until --drug is read
  double ratePerMinuteFactor = KineticsOf(Drug::Remifentanil).ratePerMinuteFactor;
  PatientRecord patient;
  std::vector<RateChange> rates;  // in the order given
  std::int64_t durationSeconds = 0;
  std::int64_t everySeconds = 30;
  std::optional<double> wakeLevel;  // adds the wake-up columns
};

std::string Usage();

// Reads the arguments after the program name. On failure returns false with a one-line
// message naming the argument.
bool ParseSimArguments(const std::vector<std::string>& args, SimOptions& options,
                       std::string& message);

// Runs the ticks and writes the CSV; returns the exit code (0, or 3 when a concentration is not
// finite, after a message on err).
int RunSimulation(const SimOptions& options, std::ostream& out, std::ostream& err);

// The whole program: 0 done, 2 bad arguments (nothing on out), 3 concentrations not finite.
int RunSim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace velmora::sim
