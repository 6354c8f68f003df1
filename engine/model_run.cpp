// One tick: 5 seconds of model time for each variant of the model, in five 1-second steps.
#include <cmath>
#include <new>

#include "engine/engine.h"
#include "engine/runge_kutta_detail.h"

namespace velmora {

namespace {

constexpr int kEquations = 4;
constexpr int kTickSteps = 5;

bool AllFinite(const StateVector& row) {
  for (double value : row) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// Integrates from a copy, so that a failed tick leaves startState as it was.
// Rows not computed stop the tick rather than carry stale rows into the state.
void Integrate(VariantState& state, const StateVector& initial, const CompartmentSystem& system) {
  const IntegrationError error = detail::RungeKuttaSystem(
      kEquations, initial, system, 0, kTickMinutes, kTickSteps, kTickSteps, state.results.data());
  if (error == IntegrationError::HeapFailure) throw std::bad_alloc();
  if (error != IntegrationError::None) throw IntegrationFailure(error);
}

}  // namespace

void IntegrateVariantTick(VariantState& state, const ModelParameters& model, double rate,
                          double weightKg, double ratePerMinuteFactor, double bolusPerKg) {
  const CompartmentSystem system{
      SimulationParametersFor(model, rate, weightKg, ratePerMinuteFactor)};
  StateVector initial = state.startState;
  // Without a bolus C1 is left exactly as it was.
  if (bolusPerKg != 0) initial[kC1] += bolusPerKg * weightKg / model.V1;
  Integrate(state, initial, system);
}

void ResetModelRun(ModelRun& run) {
  for (VariantState& variant : run.variants) variant.startState = StateVector{};
}

TickConcentrations AdvanceModelRun(ModelRun& run, const TickInput& input) {
  const std::size_t count = VariantCount(input.model.model);
  for (std::size_t i = 0; i < count; ++i) {
    IntegrateVariantTick(run.variants[i], VariantModelParameters(input.model, i, input.patient),
                         input.rate, input.patient.weightKg, input.ratePerMinuteFactor,
                         input.bolusPerKg);
  }
  // A state that left the double range would poison every later tick; keep the last good one.
  for (std::size_t i = 0; i < count; ++i) {
    if (!AllFinite(run.variants[i].results[kTickSteps])) throw FloatingPointOverflow();
  }
  TickConcentrations out;
  out.variantCount = count;
  for (std::size_t i = 0; i < count; ++i) {
    VariantState& variant = run.variants[i];
    variant.startState = variant.results[kTickSteps];
    out.plasma[i] = variant.startState[kC1];
    out.effect[i] = variant.startState[kCe];
  }
  return out;
}

TickOutputs AdvanceModelRun(ModelRun& run, DrugModel model, const PatientRecord& patient,
                            double rate, double ratePerMinuteFactor) {
  TickInput input;
  input.model = model;
  input.patient = patient;
  input.rate = rate;
  input.ratePerMinuteFactor = ratePerMinuteFactor;
  const TickConcentrations c = AdvanceModelRun(run, input);
  TickOutputs out;
  out.jamesPlasma = c.plasma[0];
  out.jamesEffect = c.effect[0];
  out.humePlasma = c.plasma[1];
  out.humeEffect = c.effect[1];
  out.janmahasatianPlasma = c.plasma[2];
  out.janmahasatianEffect = c.effect[2];
  return out;
}

}  // namespace velmora
