// One tick: 5 seconds of model time for each lean-body-mass variant, in five 1-second steps.
#include <cmath>
#include <new>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/runge_kutta_detail.h"

namespace velmora {

namespace {

constexpr int kEquations = 4;
constexpr double kTickMinutes = 1.0 / 12;
constexpr int kTickSteps = 5;

bool AllFinite(const StateVector& row) {
  for (double value : row) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

void IntegrateVariant(VariantState& state, LbmVariant variant, DrugModel model,
                      const PatientRecord& patient, double rate, double ratePerMinuteFactor) {
  ComputeModelParameters(model, variant, patient);
  SetUpSimulationParameters(SharedModelParameters(), rate, patient.weightKg, ratePerMinuteFactor);
  std::uint8_t code = 0;
  detail::RungeKuttaSystem(kEquations, state.startState, CompartmentDerivatives, 0, kTickMinutes,
                           kTickSteps, kTickSteps, state.results.data(), code);
  ReportRungeKuttaError(code);
  // Codes the reporter lets pass (the heap failure, or a reporter that returns) mean the rows
  // were not computed: stop the tick rather than carry stale rows into the state.
  if (code == 5) throw std::bad_alloc();
  if (code != 0) throw std::runtime_error(RungeKuttaErrorText(code));
}

}  // namespace

ModelRun& SharedModelRun() {
  static ModelRun run;
  return run;
}

void ResetModelRun(ModelRun& run) {
  for (VariantState& variant : run.variants) variant.startState = StateVector{};
}

TickOutputs AdvanceModelRun(ModelRun& run, DrugModel model, const PatientRecord& patient,
                            double rate, double ratePerMinuteFactor) {
  for (std::size_t i = 0; i < kLbmVariants.size(); ++i) {
    IntegrateVariant(run.variants[i], kLbmVariants[i], model, patient, rate, ratePerMinuteFactor);
  }
  // A state that left the double range would poison every later tick; keep the last good one.
  for (const VariantState& variant : run.variants) {
    if (!AllFinite(variant.results[kTickSteps])) throw FloatingPointOverflow();
  }
  for (VariantState& variant : run.variants) variant.startState = variant.results[kTickSteps];

  const auto& v = run.variants;
  TickOutputs out;
  out.jamesPlasma = v[0].results[kTickSteps][kC1];
  out.jamesEffect = v[0].results[kTickSteps][kCe];
  out.humePlasma = v[1].results[kTickSteps][kC1];
  out.humeEffect = v[1].results[kTickSteps][kCe];
  out.janmahasatianPlasma = v[2].results[kTickSteps][kC1];
  out.janmahasatianEffect = v[2].results[kTickSteps][kCe];
  return out;
}

}  // namespace velmora
