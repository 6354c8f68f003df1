// velmora-sim --target: dosing advice for one variant, from the state the history leaves.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "apps/sim.h"

namespace velmora::sim {

namespace {

// In time order; of two targets for one tick the one given later holds, as for rates.
std::vector<TargetLevel> TargetsByTick(std::vector<TargetLevel> targets) {
  std::stable_sort(targets.begin(), targets.end(), [](const TargetLevel& a, const TargetLevel& b) {
    return a.seconds < b.seconds;
  });
  std::vector<TargetLevel> byTick;
  for (const TargetLevel& target : targets) {
    if (!byTick.empty() && TickAtOrAfter(byTick.back().seconds) == TickAtOrAfter(target.seconds)) {
      byTick.back().level = target.level;
    } else {
      byTick.push_back(target);
    }
  }
  return byTick;
}

// The variant's state at the start of tick `tick`, after the rates and boluses given before it.
StateVector StateAt(const SimOptions& options, std::size_t tick) {
  if (tick == 0) return {};
  InfusionRecord history = RecordOf(options, options.model);
  history.SetTicks(tick);
  ModelRun run;
  Replay(run, history, 0, tick);
  return run.variants[options.variant].startState;
}

}  // namespace

int PrintPlan(const SimOptions& options, std::ostream& out, std::ostream& err) {
  const std::vector<TargetLevel> targets = TargetsByTick(options.targets);
  const std::size_t firstTick = TickAtOrAfter(targets.front().seconds);
  PlanOptions plan = options.plan;
  plan.endSeconds = static_cast<double>(options.durationSeconds);
  const ModelParameters model =
      VariantModelParameters(options.model, options.variant, options.patient);
  const std::vector<PlanStep> steps =
      PlanToTarget(model, options.patient.weightKg, options.ratePerMinuteFactor,
                   StateAt(options, firstTick), targets, plan);
  std::string csv = "time_s,bolus,rate\n";
  for (const PlanStep& step : steps) {
    if (!std::isfinite(step.bolusPerKg) || !std::isfinite(step.rate)) {
      out << csv << std::flush;
      err << "velmora-sim: the plan's doses are not finite from " << step.seconds << " s\n";
      return 3;
    }
    AppendNumber(csv, step.seconds);
    csv += ',';
    AppendNumber(csv, step.bolusPerKg);
    csv += ',';
    AppendNumber(csv, step.rate);
    csv += '\n';
  }
  return WriteOut(csv, out, err);
}

}  // namespace velmora::sim
