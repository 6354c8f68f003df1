// The stopped-infusion system solved exactly: the effect site is a sum of four exponentials,
// and the first time it meets a level is the first sign change of that sum less the level.
#include <algorithm>
#include <cmath>

#include "engine/exact_system.h"
#include "engine/projection.h"

namespace velmora {

Washout::Washout(const SimulationParameters& parameters) {
  const exact::Modes modes = exact::ModesOf(parameters);
  rates_ = modes.rates;
  modes_ = modes.vectors;
  scale_ = modes.scale;
}

// Ce(t) = sum_k modes[Ce][k] * (modes^T sqrt(V) x0)_k * exp(rate_k t) / sqrt(Ve)
exact::ExpSum Washout::EffectTerms(const StateVector& state) const {
  exact::ExpSum sum;
  for (int k = 0; k < 4; ++k) {
    double weight = 0;
    for (int j = 0; j < 4; ++j) weight += modes_[j][k] * scale_[j] * state[kC1 + j];
    sum.Add(modes_[3][k] * weight / scale_[3], rates_[k]);
  }
  return sum;
}

double Washout::EffectAfter(const StateVector& state, double minutes) const {
  return EffectTerms(state)(minutes);
}

std::optional<double> Washout::MinutesToLevel(const StateVector& state, double level) const {
  if (state[kCe] <= level) return 0.0;
  exact::ExpSum f = EffectTerms(state);
  f.Add(-level, 0);
  if (!(f(0) > 0)) return 0.0;  // the sum rounded the start onto the level
  std::array<double, 4> roots{};
  if (exact::SignChanges(f, 0, kWakeHorizonMinutes, roots) == 0) return std::nullopt;
  return roots[0];
}

}  // namespace velmora
