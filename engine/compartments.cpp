// Three compartments and an effect site. The effect site is a real compartment of 1/10000 of
// the central volume, and the exchange terms are evaluated with the volumes, left to right, so
// the arithmetic matches other implementations of the same model bit for bit.
#include "engine/engine.h"

namespace velmora {

SimulationParameters SimulationParametersFor(const ModelParameters& model, double rate,
                                             double weightKg, double ratePerMinuteFactor) {
  SimulationParameters p;
  p.inputRate = rate * weightKg * ratePerMinuteFactor;
  p.V1 = model.V1;
  p.Ve = p.V1 * 0.0001;
  p.k10 = model.k10;
  p.k12 = model.k12;
  p.k21 = model.k21;
  p.k13 = model.k13;
  p.k31 = model.k31;
  p.ke0 = model.ke0;
  p.k1e = p.ke0 * p.Ve / p.V1;
  // The model's own V2 and V3 are not used: the volumes follow from V1 and the rate constants.
  p.V2 = p.V1 * p.k12 / p.k21;
  p.V3 = p.V1 * p.k13 / p.k31;
  return p;
}

void CompartmentSystem::operator()(const StateVector& input, StateVector& output) const {
  const SimulationParameters& p = parameters;
  const double C1 = input[kC1], C2 = input[kC2], C3 = input[kC3], Ce = input[kCe];
  const double infusion = p.inputRate / p.V1;
  output[kC1] = infusion - p.k10 * C1 - p.k12 * C1 - p.k13 * C1 - p.k1e * C1 +
                p.k31 * C3 * p.V3 / p.V1 + p.k21 * C2 * p.V2 / p.V1 + p.ke0 * Ce * p.Ve / p.V1;
  output[kC2] = p.k12 * C1 * p.V1 / p.V2 - p.k21 * C2;
  output[kC3] = p.V3 == 0 ? 0 : p.k13 * C1 * p.V1 / p.V3 - p.k31 * C3;
  output[kCe] = p.Ve == 0 ? 0 : p.k1e * C1 * p.V1 / p.Ve - p.ke0 * Ce;
}

}  // namespace velmora
