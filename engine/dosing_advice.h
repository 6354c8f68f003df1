// Dosing advice for a manual pump: the bolus and the hand changes of rate that bring one
// variant's effect site to a target and hold it there, from the compartment system solved
// exactly (no ticks). Times are seconds from Start on the 5-second tick grid.
#pragma once

#include <vector>

#include "engine/engine.h"

namespace velmora {

// An effect-site target from `seconds`, acting from the first tick at or after it.
struct TargetLevel {
  double seconds = 0;
  double level = 0;
};

struct PlanOptions {
  double changeEverySeconds = 300;  // a positive multiple of 5
  double rateStep = 0;              // the pump's step in the rate unit; 0: rates not rounded
  double minBolusPerKg = 0;         // a smaller bolus is not advised
  double endSeconds = 0;            // no step at or after it
};

// At `seconds`: give `bolusPerKg` (0: none), then run the pump at `rate` (the drug's rate
// unit) until the next step.
struct PlanStep {
  double seconds = 0;
  double bolusPerKg = 0;
  double rate = 0;
  friend bool operator==(const PlanStep&, const PlanStep&) = default;
};

// The plan for one variant from `state`, its state at the first target's tick (what the record
// before it leaves). One step at each target (its bolus or 0, rate 0 while the effect site
// rises to it or falls to it; the holding rate at once where no bolus is needed and the effect
// site is below it) and one at each change of rate. Targets in ascending order of time.
std::vector<PlanStep> PlanToTarget(const ModelParameters& model, double weightKg,
                                   double ratePerMinuteFactor, const StateVector& state,
                                   const std::vector<TargetLevel>& targets,
                                   const PlanOptions& options);

}  // namespace velmora
