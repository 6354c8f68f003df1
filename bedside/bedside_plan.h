// Dosing advice at the bedside: the plan that brings one row of the panel to an effect-site
// target and holds it there, made from the state the run has reached, and whether the record
// the user gives still follows it. The program never changes a rate by itself: the user gives
// each bolus and confirms each rate, and a record that leaves the plan gets a new one.
// Standard library and engine only.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "bedside/bedside_run.h"
#include "engine/dosing_advice.h"

namespace velmora {

// What the user asks for; the window keeps it in the settings.
struct PlanRequest {
  double target = 0;  // effect site, in the drug's concentration unit; 0: no plan
  // The row planned for: the variants of the program's model in their order, then the second
  // model.
  std::size_t row = 0;
  double changeEverySeconds = 300;
  double rateStep = 0.1;       // the rates as the user confirms them
  double minBolusPerKg = 0.1;  // a smaller bolus is not advised
  double bolusStepDose = 1;    // boluses are shown (and given) to this, mg or mcg
  double horizonSeconds = 4 * 3600;
  // In the rate unit: a rate this near the plan's is the plan's. A pump set in ml/h as the plan
  // shows them (to 0.1 ml/h) gives a rate a little off the plan's step.
  double rateTolerance = 0;
};

// A rate confirmed as the plan shows it reads back as the plan's own, up to the parsing's last
// bit, or within `tolerance`.
bool SameRate(double confirmed, double planned, double tolerance = 0);

// A step on the run's ticks: from the start of record tick `tick` (0 at Start).
struct BedsideStep {
  std::size_t tick = 0;
  double bolusPerKg = 0;
  double rate = 0;
};

class BedsidePlan {
 public:
  // From the state the run is in at the start of its next tick (before Start: an empty body at
  // Start). False, and no plan, when the row has no model or the patient gives none.
  bool Make(const BedsideRun& run, const PatientRecord& patient, const PlanRequest& request);
  void Clear() { steps_.clear(); }
  bool active() const { return !steps_.empty(); }
  const std::vector<BedsideStep>& steps() const { return steps_; }
  const PlanRequest& request() const { return request_; }
  std::size_t firstTick() const { return steps_.empty() ? 0 : steps_.front().tick; }

  // The step in force at record tick `tick`: the last at or before it.
  std::optional<std::size_t> StepAt(std::size_t tick) const;
  // Whether the ticks `record` gained since the last check kept to the plan: the rate of the
  // step in force, a bolus only where the plan gives one and of its size (as shown), each given
  // up to 30 s before or after the time its step shows. A record that has left it needs a new
  // plan.
  bool Check(const InfusionRecord& record, double weightKg);
  // Whether `rate` at `tick` is the rate of a step that begins within 30 s: confirmed early.
  bool EarlyFor(std::size_t tick, double rate) const;
  // Whether the bolus of step `step` is still to be given: not in `record`, and its time not
  // yet over.
  bool BolusOutstanding(const InfusionRecord& record, std::size_t step) const;
  // The last tick the plan covers; past it a new plan is needed.
  std::size_t endTick() const { return endTick_; }

  // `record` continued with the plan's steps for `patient` up to tick `endTick`: what the plan
  // would give.
  InfusionRecord Planned(InfusionRecord record, const PatientRecord& patient,
                         std::size_t endTick) const;

 private:
  double RateAt(std::size_t tick, const InfusionRecord& record) const;
  bool TickKept(const InfusionRecord& record, std::size_t tick, double weightKg) const;
  bool RateKept(const InfusionRecord& record, std::size_t tick) const;
  bool BolusKept(const InfusionRecord& record, std::size_t tick, double weightKg) const;
  std::pair<std::size_t, std::size_t> BolusTicks(const BedsideStep& step) const;

  PlanRequest request_;
  std::vector<BedsideStep> steps_;
  std::size_t endTick_ = 0;
  std::size_t checked_ = 0;  // ticks of the record checked
};

}  // namespace velmora
