// The model catalogue against what it claims: published values, the paper's reference
// individual, the model's own structure (sex, opioids, covariate ranges), and an independent
// computation of the same steps (eleveld_reference.py).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "tests/engine/expect_digits.h"

namespace velmora {
namespace {

using Values = std::array<double, 7>;  // V1, V2, V3, CL1, CL2, CL3, ke0
constexpr const char* kNames[] = {"V1", "V2", "V3", "CL1", "CL2", "CL3", "ke0"};
enum : std::size_t { kV1, kV2, kV3, kCL1, kCL2, kCL3, kKe0 };

Values AsValues(const VolumesAndClearances& m) {
  return {m.V1, m.V2, m.V3, m.CL1, m.CL2, m.CL3, m.ke0};
}

Values Propofol(const PatientRecord& patient, bool opioids, bool venous) {
  return AsValues(EleveldPropofol(patient, {opioids, venous}));
}

Values Remifentanil(const PatientRecord& patient) {
  return AsValues(EleveldRemifentanil(patient));
}

Values Eleveld(DrugModel model, const PatientRecord& patient, bool opioids, bool venous) {
  return model == DrugModel::EleveldPropofol ? Propofol(patient, opioids, venous)
                                             : Remifentanil(patient);
}

// Thetas the structural rows need, as published.
constexpr double kPropofolTheta4 = 0.5819830, kPropofolTheta11 = -0.002857090;
constexpr double kPropofolTheta13 = -0.01381660, kPropofolTheta15 = 0.7420430;
constexpr double kRemifentanilTheta11 = 0.4704050;

// ---- Published values ----

// Values computed by the authors' published implementation, printed to seven significant
// digits (the remifentanil male Q2 to six).
TEST(Conformance, PublishedValuesToOneMillionth) {
  struct Row {
    const char* source;
    Values actual;
    Values published;  // ke0 is not among them: compared separately
  };
  const Row rows[] = {
      {"Eleveld 2018 propofol, male 50 y 70 kg 1.71 m, opioids, arterial",
       Propofol({50, 1.71, 70, true}, true, false),
       {6.283078, 20.17078, 137.4287, 1.551355, 1.516118, 0.6698454, 0}},
      {"Eleveld 2018 propofol, female 50 y 55 kg 1.60 m, opioids, arterial",
       Propofol({50, 1.60, 55, false}, true, false),
       {5.772932, 15.84847, 92.30994, 1.519402, 1.265265, 0.4969959, 0}},
      {"Eleveld 2017 remifentanil, male 50 y 70 kg 1.71 m",
       Remifentanil({50, 1.71, 70, true}),
       {5.371314, 8.442319, 3.148362, 2.462212, 1.52838, 0.08064262, 0}},
      {"Eleveld 2017 remifentanil, female 50 y 70 kg 1.71 m",
       Remifentanil({50, 1.71, 70, false}),
       {4.403734, 8.051189, 2.581221, 2.467679, 1.715685, 0.06948164, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    for (std::size_t i = kV1; i <= kCL3; ++i) {
      EXPECT_NEAR(row.actual[i], row.published[i], 1e-6 * row.published[i]) << kNames[i];
    }
  }
}

// Eleveld 2018, the reference individual: male, 35 y, 70 kg, 1.70 m, no opioids.
TEST(Conformance, ReferenceIndividualToThreeDigits) {
  struct Row {
    const char* source;
    bool venous;
    Values published;
  };
  const Row rows[] = {
      {"Eleveld 2018 reference individual, arterial",
       false,
       {6.28, 25.5, 273, 1.79, 1.83, 1.11, 0.146}},
      {"Eleveld 2018 reference individual, venous",
       true,
       {9.17, 25.5, 273, 1.79, 1.25, 1.11, 1.24}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    const Values actual = Propofol({35, 1.70, 70, true}, false, row.venous);
    for (std::size_t i = 0; i < actual.size(); ++i) {
      EXPECT_DIGITS(actual[i], row.published[i], 3) << kNames[i];
    }
  }
  // At 35 y the opioid terms are not 1: exp(theta13 x 35) and exp(theta11 x 35).
  const Values withOpioids = Propofol({35, 1.70, 70, true}, true, false);
  EXPECT_DIGITS(withOpioids[kV3], 168, 3);
  EXPECT_DIGITS(withOpioids[kCL1], 1.62, 3);
}

// ---- The model's own structure ----

// Opioids act on V3 and CL by exp(theta x age) (age itself, not age - 35) and on Q3 through
// V3; nothing else moves, arterial or venous.
TEST(Conformance, OpioidsActWhereTheModelSays) {
  for (double age : {1.0, 20.0, 35.0, 50.0, 90.0}) {
    for (bool venous : {false, true}) {
      SCOPED_TRACE("age " + std::to_string(age) + (venous ? ", venous" : ", arterial"));
      const PatientRecord patient{age, 1.6, 60, false};
      const Values without = Propofol(patient, false, venous);
      const Values with = Propofol(patient, true, venous);
      const double v3Factor = std::exp(kPropofolTheta13 * age);
      EXPECT_NEAR(with[kV3] / without[kV3], v3Factor, 1e-14);
      EXPECT_NEAR(with[kCL1] / without[kCL1], std::exp(kPropofolTheta11 * age), 1e-14);
      EXPECT_NEAR(with[kCL3] / without[kCL3], std::pow(v3Factor, 0.75), 1e-14);
      for (std::size_t i : {kV1, kV2, kCL2, kKe0}) EXPECT_EQ(with[i], without[i]) << kNames[i];
    }
  }
}

// A female row differs from the male row exactly where each model says, and in the direction
// it says; a male never gets the female terms.
TEST(Conformance, SexCodingBothWays) {
  for (double age : {0.5, 8.0, 14.0, 30.0, 44.0, 60.0, 95.0}) {
    SCOPED_TRACE("age " + std::to_string(age));
    const PatientRecord male{age, 1.65, 60, true}, female{age, 1.65, 60, false};
    const double ffmRatio =
        FatFreeMassAlSallami(false, 1.65, 60, age) / FatFreeMassAlSallami(true, 1.65, 60, age);

    // Propofol: the clearance theta (female 2.10 against male 1.79), and V3 and Q3 through the
    // fat-free mass.
    const Values pm = Propofol(male, true, false), pf = Propofol(female, true, false);
    EXPECT_NEAR(pf[kCL1] / pm[kCL1], std::exp(kPropofolTheta15 - kPropofolTheta4), 1e-14);
    EXPECT_GT(pf[kCL1], pm[kCL1]);
    EXPECT_NEAR(pf[kV3] / pm[kV3], ffmRatio, 1e-14);
    EXPECT_NEAR(pf[kCL3] / pm[kCL3], std::pow(ffmRatio, 0.75), 1e-14);
    for (std::size_t i : {kV1, kV2, kCL2, kKe0})
      EXPECT_EQ(pf[i], pm[i]) << "propofol " << kNames[i];

    // Remifentanil: size through the fat-free mass everywhere; between 12 and 45 y the female
    // factor raises V2, CL and Q2.
    const double sigmoid12 = std::pow(age, 6) / (std::pow(age, 6) + std::pow(12.0, 6));
    const double sigmoid45 = std::pow(age, 6) / (std::pow(age, 6) + std::pow(45.0, 6));
    const double sex = 1 + kRemifentanilTheta11 * sigmoid12 * (1 - sigmoid45);
    const Values rm = Remifentanil(male), rf = Remifentanil(female);
    const Values ratio = {ffmRatio,
                          ffmRatio * sex,
                          ffmRatio,
                          std::pow(ffmRatio, 0.75) * sex,
                          std::pow(ffmRatio * sex, 0.75) * sex,
                          std::pow(ffmRatio, 0.75),
                          1};
    for (std::size_t i = 0; i < ratio.size(); ++i) {
      EXPECT_NEAR(rf[i] / rm[i], ratio[i], 1e-13) << "remifentanil " << kNames[i];
    }
  }
  // Between 12 and 45 y the female factor is large (about 1.43 at 30 y): beyond the size
  // ratio, V2 is that much larger in a female.
  const Values female30 = Remifentanil({30, 1.65, 60, false});
  const Values male30 = Remifentanil({30, 1.65, 60, true});
  EXPECT_NEAR((female30[kV2] / male30[kV2]) / (female30[kV1] / male30[kV1]), 1.43, 0.005);
}

// Every parameter positive and finite over the whole range of covariates, both sexes, with and
// without opioids, arterial and venous.
TEST(Conformance, CovariateSweepStaysPositiveAndFinite) {
  const double ages[] = {0, 0.05, 0.5, 1, 2, 5, 8, 12, 16, 20, 35, 45, 60, 75, 90, 100};
  const double weights[] = {1, 2.5, 5, 10, 20, 35, 50, 70, 100, 130, 160, 200, 250};
  const double heights[] = {0.4, 0.5, 0.7, 1.0, 1.3, 1.6, 1.8, 2.0, 2.3};
  int failures = 0;
  for (double age : ages) {
    for (double weight : weights) {
      for (double height : heights) {
        for (bool isMale : {true, false}) {
          const PatientRecord patient{age, height, weight, isMale};
          std::vector<std::pair<std::string, Values>> rows = {
              {"remifentanil", Remifentanil(patient)}};
          for (int options = 0; options < 4; ++options) {
            rows.push_back({"propofol options " + std::to_string(options),
                            Propofol(patient, options & 1, options & 2)});
          }
          for (const auto& [model, values] : rows) {
            for (std::size_t i = 0; i < values.size(); ++i) {
              if (values[i] > 0 && std::isfinite(values[i])) continue;
              if (++failures > 10) continue;  // the first ten are enough to see the pattern
              ADD_FAILURE() << model << ' ' << kNames[i] << " = " << values[i] << " at age " << age
                            << ", " << weight << " kg, " << height << " m, "
                            << (isMale ? "male" : "female");
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// Steps far below 0.1 in body-mass index or fat-free mass still move every parameter that
// depends on them: nothing is rounded before use.
TEST(Conformance, NoRoundingOfBodySize) {
  struct Row {
    const char* name;
    DrugModel model;
    std::size_t parameter;
    bool byHeight;  // else by weight
  };
  const Row rows[] = {
      {"propofol V3 by weight", DrugModel::EleveldPropofol, kV3, false},
      {"propofol V3 by height", DrugModel::EleveldPropofol, kV3, true},
      {"remifentanil V1 by weight", DrugModel::EleveldRemifentanil, kV1, false},
      {"remifentanil V1 by height", DrugModel::EleveldRemifentanil, kV1, true},
  };
  for (const Row& row : rows) {
    for (bool isMale : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (isMale ? ", male" : ", female"));
      double previous = 0;
      for (int step = 0; step <= 20; ++step) {
        const double height = row.byHeight ? 1.70 + 0.001 * step : 1.70;
        const double weight = row.byHeight ? 70 : 70 + 0.01 * step;
        const PatientRecord patient{50, height, weight, isMale};
        const double value = Eleveld(row.model, patient, true, false)[row.parameter];
        if (step > 0) {
          EXPECT_GT(value, previous) << "step " << step;
        }
        previous = value;
      }
    }
  }
}

// ---- An independent computation of the same steps ----

struct ReferenceParameters {
  const char* name;
  DrugModel model;
  PatientRecord patient;
  bool opioids, venous;
  Values values;
};

struct ReferenceEvent {
  int tick;  // from 1; acts at the start of the tick
  bool setsRate;
  double rate;
  double bolusPerKg;
};

struct ReferencePoint {
  int tick;
  double plasma, effect;
};

struct ReferenceRun {
  const char* name;
  DrugModel model;
  PatientRecord patient;
  bool opioids, venous;
  double ratePerMinuteFactor;
  std::vector<ReferenceEvent> events;
  std::vector<ReferencePoint> points;
};

#include "tests/engine/eleveld_reference.inc"

// The script evaluates the same formulas in the same order with the same IEEE doubles, and
// Python's exp and pow are the C library's: the results agree bit for bit. A C library whose
// exp or pow rounds differently would show here first, as a difference in the last bits.

TEST(Conformance, ParametersMatchTheIndependentScript) {
  for (const ReferenceParameters& row : kReferenceParameters) {
    SCOPED_TRACE(row.name);
    const Values actual = Eleveld(row.model, row.patient, row.opioids, row.venous);
    for (std::size_t i = 0; i < actual.size(); ++i) {
      EXPECT_EQ(actual[i], row.values[i]) << kNames[i];
    }
  }
}

TEST(Conformance, RunsMatchTheIndependentScript) {
  for (const ReferenceRun& reference : kReferenceRuns) {
    SCOPED_TRACE(reference.name);
    TickInput input;
    input.model = ModelChoice(reference.model, {reference.opioids, reference.venous});
    input.patient = reference.patient;
    input.ratePerMinuteFactor = reference.ratePerMinuteFactor;
    ModelRun run;
    auto event = reference.events.begin();
    auto point = reference.points.begin();
    for (int tick = 1; point != reference.points.end(); ++tick) {
      input.bolusPerKg = 0;
      if (event != reference.events.end() && event->tick == tick) {
        if (event->setsRate) input.rate = event->rate;
        input.bolusPerKg = event->bolusPerKg;
        ++event;
      }
      const TickConcentrations out = AdvanceModelRun(run, input);
      ASSERT_EQ(out.variantCount, 1u);
      if (point->tick != tick) continue;
      EXPECT_EQ(out.plasma[0], point->plasma) << "tick " << tick;
      EXPECT_EQ(out.effect[0], point->effect) << "tick " << tick;
      ++point;
    }
  }
}

// ---- The bolus against a closed form ----

// A bolus alone in one compartment: C(t) = dose x weight / V e^(-k t). The peripheral
// compartments and the effect site exchange too slowly to matter (1e-300 per minute).
TEST(Conformance, BolusAloneMeetsOneCompartmentDecay) {
  ModelParameters oneCompartment;
  oneCompartment.V1 = 5;
  oneCompartment.k10 = 0.3;
  oneCompartment.k12 = oneCompartment.k13 = oneCompartment.ke0 = 1e-300;
  oneCompartment.k21 = oneCompartment.k31 = 1;
  const double dosePerKg = 2, weightKg = 70;
  const double initial = dosePerKg * weightKg / oneCompartment.V1;

  VariantState state;
  IntegrateVariantTick(state, oneCompartment, 0, weightKg, 1, dosePerKg);
  EXPECT_EQ(state.results[0][kC1], initial) << "the bolus is in C1 before the first step";
  EXPECT_EQ(state.results[0][kCe], 0) << "the bolus does not touch the effect site";
  for (int tick = 1; tick <= 240; ++tick) {
    if (tick > 1) IntegrateVariantTick(state, oneCompartment, 0, weightKg, 1, 0);
    state.startState = state.results[5];
    const double minutes = tick / 12.0;
    const double exact = initial * std::exp(-oneCompartment.k10 * minutes);
    ASSERT_NEAR(state.startState[kC1], exact, 1e-10 * exact) << "tick " << tick;
    ASSERT_NEAR(state.startState[kT], minutes, 1e-12) << "time in minutes, tick " << tick;
  }
}

// ---- Parameters that are not positive ----

TEST(Conformance, NonPositiveParametersAreNamed) {
  struct Row {
    const char* name;
    VolumesAndClearances model;
    std::vector<std::string_view> expected;
  };
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const PatientRecord obese{40, 1.5, 250, true};  // James LBM about -80.6 kg
  const Row rows[] = {
      {"Eleveld reference", EleveldPropofol({35, 1.7, 70, true}, {}), {}},
      {"Minto with a negative James LBM",
       VariantVolumesAndClearances(DrugModel::Minto, 0, obese),
       {"V1", "V2"}},
      {"Minto with the Janmahasatian LBM of the same patient",
       VariantVolumesAndClearances(DrugModel::Minto, 2, obese),
       {}},
      {"Schnider at 110 y", SchniderVolumesAndClearances(110, 1.7, 70, 55), {"V2", "CL2"}},
      {"zero and NaN", {0, 1, 1, 1, nan, 1, -0.0}, {"V1", "CL2", "ke0"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string_view> names;
    for (const NamedParameter& p : NonPositiveParameters(row.model)) names.push_back(p.name);
    EXPECT_EQ(names, row.expected) << row.name;
  }
}

}  // namespace
}  // namespace velmora
