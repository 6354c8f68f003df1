// Projections run the run's own tick on a copy of it; wake-up and halving times ask each
// variant's stopped-infusion system.
#include "engine/projection.h"

namespace velmora {

std::vector<ProjectedCurve> ProjectModelRun(const ModelRun& run, const ModelChoice& model,
                                            const PatientRecord& patient, double rate,
                                            double ratePerMinuteFactor, int ticks,
                                            double bolusPerKg) {
  // Each tick advances this copy. If one overflows, the exception drops the copy and the curves so
  // far, and the caller gets no partial projection.
  ModelRun copy = run;
  TickInput input{model, patient, rate, ratePerMinuteFactor, bolusPerKg};
  std::vector<ProjectedCurve> curves(VariantCount(model.model));
  for (ProjectedCurve& curve : curves) curve.reserve(static_cast<std::size_t>(ticks));
  for (int tick = 0; tick < ticks; ++tick) {
    AdvanceModelRun(copy, input);
    // A bolus enters plasma once, at the start of the first tick. Left in the input, it would be
    // added again on each later tick: three times over a three-tick projection.
    input.bolusPerKg = 0;
    for (std::size_t i = 0; i < curves.size(); ++i) {
      // AdvanceModelRun has already moved the tick's last row into startState, so this reads the
      // end of the tick just run.
      const StateVector& state = copy.variants[i].startState;
      curves[i].push_back(Concentrations{state[kC1], state[kCe]});
    }
  }
  return curves;
}

// State and tick count are reset together, so the next CatchUp replays from tick 0 with an empty
// body. It is needed after a change to a tick already replayed, since CatchUp does not go back to
// those.
void RunHistory::Clear() {
  state_ = ModelRun{};
  ticks_ = 0;
  curves_.clear();
  bolusTicks_.clear();
}

void RunHistory::Append(const ModelRun& run, std::size_t variants) {
  curves_.resize(variants);
  for (std::size_t i = 0; i < curves_.size(); ++i) {
    const StateVector& state = run.variants[i].startState;
    curves_[i].push_back(Concentrations{state[kC1], state[kCe]});
  }
}

void RunHistory::CatchUp(const InfusionRecord& record) {
  const std::size_t variants = VariantCount(record.model().model);
  Replay(state_, record, ticks_, record.ticks(),
         [&](std::size_t tick, const TickInput& input, const TickConcentrations&) {
           if (input.BolusesPerKg() != 0) bolusTicks_.push_back(tick);
           Append(state_, variants);
           ++ticks_;
         });
}

std::vector<Washout> WashoutsFor(const ModelRun& /*run*/, const ModelChoice& model,
                                 const PatientRecord& patient) {
  std::vector<Washout> washouts;
  const std::size_t count = VariantCount(model.model);
  washouts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Rate and weight set only the input, which a stopped infusion does not have.
    washouts.emplace_back(
        SimulationParametersFor(VariantModelParameters(model, i, patient), 0, patient.weightKg, 1));
  }
  return washouts;
}

std::vector<std::optional<double>> WakeUpMinutes(const ModelRun& run,
                                                 const std::vector<Washout>& washouts,
                                                 double level) {
  std::vector<std::optional<double>> minutes;
  minutes.reserve(washouts.size());
  // Washouts and variants are paired by index, so the washouts must come from the same model as
  // the run. They hold no concentrations and can be reused as the run advances, until the model or
  // patient changes.
  for (std::size_t i = 0; i < washouts.size(); ++i) {
    minutes.push_back(washouts[i].MinutesToLevel(run.variants[i].startState, level));
  }
  return minutes;
}

std::vector<std::optional<double>> HalvingMinutes(const ModelRun& run,
                                                  const std::vector<Washout>& washouts) {
  std::vector<std::optional<double>> minutes;
  minutes.reserve(washouts.size());
  for (std::size_t i = 0; i < washouts.size(); ++i) {
    const StateVector& state = run.variants[i].startState;
    // Each variant is measured against its own present effect-site value: from 3.0 the level is
    // 1.5. At zero the level is zero as well, which counts as already reached and gives 0 minutes.
    minutes.push_back(washouts[i].MinutesToLevel(state, state[kCe] / 2));
  }
  return minutes;
}

}  // namespace velmora
