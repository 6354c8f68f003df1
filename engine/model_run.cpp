// One tick: 5 seconds of model time for each variant of the model, in five 1-second steps, or,
// with events inside it, in pieces between them of steps of at most 1 second.
#include <array>
#include <cmath>
#include <new>

#include "engine/engine.h"
#include "engine/runge_kutta_detail.h"

namespace velmora {

namespace {

constexpr int kEquations = 4;
constexpr int kTickSteps = 5;
constexpr int kStepMs = 1000;
static_assert(kTickSteps * kStepMs == kTickMs);

bool AllFinite(const StateVector& row) {
  for (double value : row) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// Integrates from a copy, so that a failed tick leaves startState as it was.
// Rows not computed stop the tick rather than carry stale rows into the state.
void Integrate(StateVector* rows, const StateVector& initial, const CompartmentSystem& system,
               double minutes, int steps) {
  const IntegrationError error =
      detail::RungeKuttaSystem(kEquations, initial, system, 0, minutes, steps, steps, rows);
  if (error == IntegrationError::HeapFailure) throw std::bad_alloc();
  if (error != IntegrationError::None) throw IntegrationFailure(error);
}

// A tick cut by its events into pieces, each integrated in equal steps of at most 1 s.
class PiecedTick {
 public:
  PiecedTick(VariantState& state, const ModelParameters& model, double weightKg,
             double ratePerMinuteFactor)
      : state_(state), model_(model), weightKg_(weightKg), factor_(ratePerMinuteFactor) {}

  void Run(StateVector y, double rate, const std::vector<TickEvent>& events) {
    state_.results[0] = y;
    int at = 0;
    for (std::size_t e = 0; at < kTickMs;) {
      const int next = e < events.size() ? events[e].atMs : kTickMs;
      if (next > at) y = Piece(y, rate, at, next);
      at = next;
      for (; e < events.size() && events[e].atMs == at; ++e) {
        if (events[e].kind == TickEvent::Kind::Rate) {
          rate = events[e].value;
        } else if (events[e].value != 0) {
          y[kC1] += events[e].value * weightKg_ / model_.V1;
        }
      }
    }
    state_.results[kTickSteps] = y;
  }

 private:
  // From `fromMs` to `toMs` in the tick; fills the rows of the seconds whose first step ends in
  // this piece.
  StateVector Piece(const StateVector& y, double rate, int fromMs, int toMs) {
    const int length = toMs - fromMs;
    const int steps = (length + kStepMs - 1) / kStepMs;
    std::array<StateVector, kTickSteps + 1> rows{};
    Integrate(rows.data(), y, {SimulationParametersFor(model_, rate, weightKg_, factor_)},
              length / 60000.0, steps);
    for (int step = 1; step <= steps; ++step) {
      // The step ends at fromMs + step x length / steps, compared exactly.
      const long long endTimesSteps = static_cast<long long>(fromMs) * steps + step * length;
      while (nextRow_ < kTickSteps &&
             endTimesSteps >= static_cast<long long>(nextRow_) * kStepMs * steps) {
        state_.results[static_cast<std::size_t>(nextRow_++)] = rows[static_cast<std::size_t>(step)];
      }
    }
    return rows[static_cast<std::size_t>(steps)];
  }

  VariantState& state_;
  const ModelParameters& model_;
  double weightKg_;
  double factor_;
  int nextRow_ = 1;
};

}  // namespace

double TickInput::BolusesPerKg() const {
  double sum = bolusPerKg;
  for (const TickEvent& event : events) {
    if (event.kind == TickEvent::Kind::Bolus) sum += event.value;
  }
  return sum;
}

double TickInput::EndRate() const {
  double end = rate;
  for (const TickEvent& event : events) {
    if (event.kind == TickEvent::Kind::Rate) end = event.value;
  }
  return end;
}

void IntegrateVariantTick(VariantState& state, const ModelParameters& model, double rate,
                          double weightKg, double ratePerMinuteFactor, double bolusPerKg,
                          const std::vector<TickEvent>& events) {
  StateVector initial = state.startState;
  // Without a bolus C1 is left exactly as it was.
  if (bolusPerKg != 0) initial[kC1] += bolusPerKg * weightKg / model.V1;
  if (events.empty()) {
    const CompartmentSystem system{
        SimulationParametersFor(model, rate, weightKg, ratePerMinuteFactor)};
    Integrate(state.results.data(), initial, system, kTickMinutes, kTickSteps);
    return;
  }
  PiecedTick(state, model, weightKg, ratePerMinuteFactor).Run(initial, rate, events);
}

std::size_t TickAtOrAfter(double seconds) {
  constexpr double kLastTick = 1e15;  // far beyond any run, and exact as a double
  if (!(seconds > 0)) return 0;
  if (seconds / kTickSeconds >= kLastTick) return static_cast<std::size_t>(kLastTick);
  auto tick = static_cast<std::size_t>(std::ceil(seconds / kTickSeconds));
  // The division rounds: settle on the first tick start that is not before `seconds`.
  const auto start = [](std::size_t t) { return static_cast<double>(t * kTickSeconds); };
  while (start(tick) < seconds) ++tick;
  while (tick > 0 && start(tick - 1) >= seconds) --tick;
  return tick;
}

void ResetModelRun(ModelRun& run) {
  for (VariantState& variant : run.variants) variant.startState = StateVector{};
}

TickConcentrations AdvanceModelRun(ModelRun& run, const TickInput& input) {
  const std::size_t count = VariantCount(input.model.model);
  for (std::size_t i = 0; i < count; ++i) {
    IntegrateVariantTick(run.variants[i], VariantModelParameters(input.model, i, input.patient),
                         input.rate, input.patient.weightKg, input.ratePerMinuteFactor,
                         input.bolusPerKg, input.events);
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
