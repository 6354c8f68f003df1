// Projections run the run's own tick on a copy of it; wake-up and halving times ask each
// variant's stopped-infusion system. Both need the engine's shared parameter records, which a
// guard hands back as it found them.
#include "engine/projection.h"

#include <cstring>

namespace velmora {

namespace {

class SharedRecordsGuard {
 public:
  SharedRecordsGuard()
      : model_(SharedModelParameters()), simulation_(SharedSimulationParameters()) {}
  SharedRecordsGuard(const SharedRecordsGuard&) = delete;
  SharedRecordsGuard& operator=(const SharedRecordsGuard&) = delete;
  ~SharedRecordsGuard() {
    SharedModelParameters() = model_;
    SharedSimulationParameters() = simulation_;
  }

 private:
  ModelParameters model_;
  SimulationParameters simulation_;
};

}  // namespace

std::vector<ProjectedCurve> ProjectModelRun(const ModelRun& run, const ModelChoice& model,
                                            const PatientRecord& patient, double rate,
                                            double ratePerMinuteFactor, int ticks) {
  const SharedRecordsGuard guard;
  ModelRun copy = run;
  TickInput input;
  input.model = model;
  input.patient = patient;
  input.rate = rate;
  input.ratePerMinuteFactor = ratePerMinuteFactor;
  std::vector<ProjectedCurve> curves(VariantCount(model.model));
  for (ProjectedCurve& curve : curves) curve.reserve(static_cast<std::size_t>(ticks));
  for (int tick = 0; tick < ticks; ++tick) {
    AdvanceModelRun(copy, input);
    for (std::size_t i = 0; i < curves.size(); ++i) {
      const StateVector& state = copy.variants[i].startState;
      curves[i].push_back(Concentrations{state[kC1], state[kCe]});
    }
  }
  return curves;
}

namespace {

bool SamePatient(const PatientRecord& a, const PatientRecord& b) {
  return a.ageYears == b.ageYears && a.heightMetres == b.heightMetres && a.weightKg == b.weightKg &&
         a.isMale == b.isMale;
}

}  // namespace

void RunRecord::Tick(const PatientRecord& patient, double rate) {
  // The same bits, not merely equal values: a replay must give the run's own numbers.
  const bool same = !segments_.empty() && SamePatient(segments_.back().patient, patient) &&
                    std::memcmp(&segments_.back().rate, &rate, sizeof rate) == 0;
  if (!same) segments_.push_back(RunSegment{ticks_, patient, rate});
  ++ticks_;
}

void RunHistory::Clear() {
  state_ = ModelRun{};
  ticks_ = 0;
  curves_.clear();
}

void RunHistory::Append(const ModelRun& run, std::size_t variants) {
  curves_.resize(variants);
  for (std::size_t i = 0; i < curves_.size(); ++i) {
    const StateVector& state = run.variants[i].startState;
    curves_[i].push_back(Concentrations{state[kC1], state[kCe]});
  }
}

void RunHistory::CatchUp(const RunRecord& record, const ModelChoice& model,
                         double ratePerMinuteFactor) {
  const SharedRecordsGuard guard;
  const std::vector<RunSegment>& segments = record.segments();
  std::size_t segment = 0;
  TickInput input;
  input.model = model;
  input.ratePerMinuteFactor = ratePerMinuteFactor;
  while (ticks_ < record.ticks()) {
    while (segment + 1 < segments.size() && segments[segment + 1].firstTick <= ticks_) ++segment;
    input.patient = segments[segment].patient;
    input.rate = segments[segment].rate;
    AdvanceModelRun(state_, input);
    Append(state_, VariantCount(model.model));
    ++ticks_;
  }
}

std::vector<Washout> WashoutsFor(const ModelRun& /*run*/, const ModelChoice& model,
                                 const PatientRecord& patient) {
  const SharedRecordsGuard guard;
  std::vector<Washout> washouts;
  const std::size_t count = VariantCount(model.model);
  washouts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    ComputeModelParameters(model, i, patient);
    // Rate and weight set only the input, which a stopped infusion does not have.
    SetUpSimulationParameters(SharedModelParameters(), 0, patient.weightKg, 1);
    washouts.emplace_back(SharedSimulationParameters());
  }
  return washouts;
}

std::vector<std::optional<double>> WakeUpMinutes(const ModelRun& run,
                                                 const std::vector<Washout>& washouts,
                                                 double level) {
  std::vector<std::optional<double>> minutes;
  minutes.reserve(washouts.size());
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
    minutes.push_back(washouts[i].MinutesToLevel(state, state[kCe] / 2));
  }
  return minutes;
}

}  // namespace velmora
