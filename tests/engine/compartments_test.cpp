/*
 * Checks how model parameters, dose rate and weight become SimulationParameters, and how
 * CompartmentSystem turns those and a state into derivatives. Each test starts from the same
 * reference model and alters only what it isolates, such as elimination or one rate constant.
 * States are ordered time, C1, C2, C3, Ce.
 */
#include <gtest/gtest.h>

#include "engine/drug_kinetics.h"
#include "engine/engine.h"

namespace velmora {
namespace {

// At 40 y and a lean body mass of 55 kg, V1 is 5.1 and ke0 0.595, the numbers expected below.
ModelParameters RemifentanilReference() {
  return MintoModel(40, 55);
}

TEST(Compartments, InputRateInDrugMassPerMinute) {
  struct Case {
    const char* name;
    double rate, weightKg, factor, expected;
  };
  // Rate x weight x factor: 6 x 50 / 60 = 5 mg/min for propofol, 0.1 x 50 x 1 = 5 mcg/min for
  // remifentanil.
  const Case cases[] = {
      {"propofol 6 mg/kg/hr, 50 kg", 6, 50, KineticsOf(Drug::Propofol).ratePerMinuteFactor, 5},
      {"remifentanil 0.1 mcg/kg/min, 50 kg", 0.1, 50,
       KineticsOf(Drug::Remifentanil).ratePerMinuteFactor, 5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(
        SimulationParametersFor(RemifentanilReference(), c.rate, c.weightKg, c.factor).inputRate,
        c.expected)
        << c.name;
  }
}

TEST(Compartments, VolumesFollowFromV1AndRateConstants) {
  ModelParameters model = RemifentanilReference();
  model.V2 = 1000;  // the model's own peripheral volumes are not used
  model.V3 = 1000;
  const SimulationParameters p = SimulationParametersFor(model, 0, 70, 1);
  EXPECT_DOUBLE_EQ(p.V2, 9.82);
  EXPECT_DOUBLE_EQ(p.V3, 5.42);
  EXPECT_DOUBLE_EQ(p.Ve, 5.1 * 0.0001);
  EXPECT_DOUBLE_EQ(p.k1e, 0.595 * 0.0001);
}

TEST(Compartments, ZeroStateDerivatives) {
  const double rate = 0.25;
  for (double r : {0.0, rate}) {
    SCOPED_TRACE(r);
    const CompartmentSystem system{SimulationParametersFor(RemifentanilReference(), r, 70, 1)};
    StateVector out{};
    out[kT] = 123;
    // With all concentrations zero the exchange terms vanish, leaving only the infusion into C1:
    // 0.25 x 70 / 5.1 = 3.43 per minute.
    system(StateVector{}, out);
    EXPECT_EQ(out[kT], 123) << "element 0 is not written";
    EXPECT_DOUBLE_EQ(out[kC1], r * 70 / 5.1);
    EXPECT_EQ(out[kC2], 0);
    EXPECT_EQ(out[kC3], 0);
    EXPECT_EQ(out[kCe], 0);
  }
}

// Mass balance: what leaves the central compartment towards a peripheral one arrives there.
TEST(Compartments, ExchangeConservesDrugMass) {
  ModelParameters model = RemifentanilReference();
  // Without elimination or infusion, the volume-weighted derivatives must sum to zero.
  model.k10 = 0;
  const SimulationParameters p = SimulationParametersFor(model, 0, 70, 1);
  const StateVector state{0, 3, 2, 1, 0.5};
  StateVector d{};
  CompartmentSystem{p}(state, d);
  const double massRate = d[kC1] * p.V1 + d[kC2] * p.V2 + d[kC3] * p.V3 + d[kCe] * p.Ve;
  EXPECT_NEAR(massRate, 0.0, 1e-12);
  EXPECT_NEAR(d[kCe], p.ke0 * (state[kC1] - state[kCe]), 1e-12);
}

TEST(Compartments, ZeroThirdVolumeFreezesThirdCompartment) {
  ModelParameters model = RemifentanilReference();
  // V3 is V1 x k13 / k31, so it becomes 0. C3 must then stay put although it starts at 7 against a
  // C1 of 1.
  model.k13 = 0;
  const CompartmentSystem system{SimulationParametersFor(model, 0, 70, 1)};
  EXPECT_EQ(system.parameters.V3, 0);
  StateVector d{};
  system(StateVector{0, 1, 1, 7, 1}, d);
  EXPECT_EQ(d[kC3], 0);
}

}  // namespace
}  // namespace velmora
