#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"

namespace velmora {
namespace {

const PatientRecord kMale40{40, 1.75, 70, true};
constexpr double kPropofolFactor = 1.0 / 60.0;  // mg/kg/hr
constexpr double kRemifentanilFactor = 1.0;     // mcg/kg/min

struct Drug {
  const char* name;
  DrugModel model;
  double factor;
};
const Drug kPropofol{"propofol", DrugModel::Schnider, kPropofolFactor};
const Drug kRemifentanil{"remifentanil", DrugModel::Minto, kRemifentanilFactor};

TickOutputs RunTicks(ModelRun& run, const Drug& drug, double rate, int ticks) {
  TickOutputs out;
  for (int i = 0; i < ticks; ++i)
    out = AdvanceModelRun(run, drug.model, kMale40, rate, drug.factor);
  return out;
}

// The worked examples, as the window shows them: two decimals, plasma/effect per variant.
TEST(ModelRun, WorkedValuesToTwoDecimals) {
  struct Case {
    Drug drug;
    double rate;
    int ticks;
    TickOutputs shown;
  };
  const Case cases[] = {
      {kRemifentanil, 0.25, 12, {2.23, 0.62, 2.24, 0.62, 2.25, 0.62}},
      {kRemifentanil, 0.25, 120, {5.25, 4.97, 5.27, 4.99, 5.28, 4.99}},
      {kPropofol, 10, 12, {1.76, 0.40, 1.75, 0.40, 1.75, 0.39}},
      {kPropofol, 10, 120, {3.33, 3.15, 3.30, 3.12, 3.29, 3.11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.drug.name) + " after " + std::to_string(c.ticks) + " ticks");
    ModelRun run;
    const TickOutputs out = RunTicks(run, c.drug, c.rate, c.ticks);
    EXPECT_NEAR(out.jamesPlasma, c.shown.jamesPlasma, 0.005);
    EXPECT_NEAR(out.jamesEffect, c.shown.jamesEffect, 0.005);
    EXPECT_NEAR(out.humePlasma, c.shown.humePlasma, 0.005);
    EXPECT_NEAR(out.humeEffect, c.shown.humeEffect, 0.005);
    EXPECT_NEAR(out.janmahasatianPlasma, c.shown.janmahasatianPlasma, 0.005);
    EXPECT_NEAR(out.janmahasatianEffect, c.shown.janmahasatianEffect, 0.005);
  }
}

// A straight-line reading of one tick for one variant, written apart from the engine, to hold
// the engine to the documented order of operations bit for bit.
StateVector ReferenceTick(const ModelParameters& m, double inputRate, StateVector y) {
  const double V1 = m.V1, Ve = V1 * 0.0001, k1e = m.ke0 * Ve / V1;
  const double V2 = V1 * m.k12 / m.k21, V3 = V1 * m.k13 / m.k31;
  const auto f = [&](const StateVector& s) {
    const double infusion = inputRate / V1;
    return StateVector{0,
                       infusion - m.k10 * s[1] - m.k12 * s[1] - m.k13 * s[1] - k1e * s[1] +
                           m.k31 * s[3] * V3 / V1 + m.k21 * s[2] * V2 / V1 + m.ke0 * s[4] * Ve / V1,
                       m.k12 * s[1] * V1 / V2 - m.k21 * s[2], m.k13 * s[1] * V1 / V3 - m.k31 * s[3],
                       k1e * s[1] * V1 / Ve - m.ke0 * s[4]};
  };
  const double h = (1.0 / 12 - 0) / 5;
  for (int step = 0; step < 5; ++step) {
    StateVector k1 = f(y), k2, k3, k4, trial = y;
    for (int i = 1; i <= 4; ++i) k1[i] *= h;
    for (int i = 1; i <= 4; ++i) trial[i] = 0.5 * k1[i] + y[i];
    k2 = f(trial);
    for (int i = 1; i <= 4; ++i) k2[i] *= h;
    for (int i = 1; i <= 4; ++i) trial[i] = 0.5 * k2[i] + y[i];
    k3 = f(trial);
    for (int i = 1; i <= 4; ++i) k3[i] *= h;
    for (int i = 1; i <= 4; ++i) trial[i] = y[i] + k3[i];
    k4 = f(trial);
    for (int i = 1; i <= 4; ++i) k4[i] *= h;
    y[0] += h;
    for (int i = 1; i <= 4; ++i) y[i] += (2 * k2[i] + k1[i] + 2 * k3[i] + k4[i]) * (1.0 / 6);
  }
  return y;
}

TEST(ModelRun, MatchesReferenceArithmeticExactly) {
  for (const Drug& drug : {kPropofol, kRemifentanil}) {
    SCOPED_TRACE(drug.name);
    const double rate = drug.model == DrugModel::Minto ? 0.25 : 10;
    ModelRun run;
    StateVector reference[3] = {};
    for (int tick = 0; tick < 120; ++tick) {
      AdvanceModelRun(run, drug.model, kMale40, rate, drug.factor);
      for (std::size_t v = 0; v < 3; ++v) {
        ComputeModelParameters(drug.model, kLbmVariants[v], kMale40);
        reference[v] =
            ReferenceTick(SharedModelParameters(), rate * 70 * drug.factor, reference[v]);
      }
    }
    for (std::size_t v = 0; v < 3; ++v) {
      for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(run.variants[v].startState[i], reference[v][i])
            << "variant " << v + 1 << ", element " << i;
      }
    }
  }
}

TEST(ModelRun, ZeroRateStaysExactlyZero) {
  ModelRun run;
  for (int tick = 0; tick < 24; ++tick) {
    const TickOutputs out = AdvanceModelRun(run, DrugModel::Minto, kMale40, 0, 1);
    for (double value : {out.jamesPlasma, out.jamesEffect, out.humePlasma, out.humeEffect,
                         out.janmahasatianPlasma, out.janmahasatianEffect}) {
      ASSERT_EQ(value, 0) << "tick " << tick + 1;
    }
  }
  for (const VariantState& v : run.variants) {
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(v.startState[i], 0);
  }
}

TEST(ModelRun, FirstTickPlasmaLeadsEffectSite) {
  for (const Drug& drug : {kPropofol, kRemifentanil}) {
    ModelRun run;
    const TickOutputs out = AdvanceModelRun(run, drug.model, kMale40, 1, drug.factor);
    const std::pair<double, double> pairs[] = {{out.jamesPlasma, out.jamesEffect},
                                               {out.humePlasma, out.humeEffect},
                                               {out.janmahasatianPlasma, out.janmahasatianEffect}};
    for (const auto& [plasma, effect] : pairs) {
      EXPECT_GT(plasma, effect) << drug.name;
      EXPECT_GT(effect, 0) << drug.name;
    }
  }
}

TEST(ModelRun, TimeGrowsByOneTwelfthMinutePerTick) {
  ModelRun run;
  const int ticks = 30;
  RunTicks(run, kRemifentanil, 0.25, ticks);
  const double h = (1.0 / 12 - 0) / 5;
  double expected = 0;
  for (int i = 0; i < 5 * ticks; ++i) expected += h;
  for (const VariantState& v : run.variants) EXPECT_EQ(v.startState[kT], expected);
  EXPECT_NEAR(expected, ticks / 12.0, 1e-12);
}

TEST(ModelRun, StartStateIsRowFiveAndLaterRowsAreNeverWritten) {
  ModelRun run;
  for (VariantState& v : run.variants) {
    for (int row = 6; row < kTickResultRows; ++row) v.results[row].fill(-1);
  }
  RunTicks(run, kPropofol, 10, 7);
  for (const VariantState& v : run.variants) {
    EXPECT_EQ(v.startState, v.results[5]);
    EXPECT_NEAR(v.results[0][kT], 0.5, 1e-12) << "row 0 starts the 7th tick";
    for (int row = 6; row < kTickResultRows; ++row) EXPECT_EQ(v.results[row][kC1], -1);
  }
}

TEST(ModelRun, ResetStartsTheNextRunFromAnEmptyBody) {
  ModelRun run;
  RunTicks(run, kRemifentanil, 0.25, 40);
  ResetModelRun(run);
  for (const VariantState& v : run.variants) EXPECT_EQ(v.startState, StateVector{});
  const TickOutputs out = AdvanceModelRun(run, DrugModel::Minto, kMale40, 0, 1);
  EXPECT_EQ(out.jamesPlasma, 0);
  EXPECT_EQ(out.jamesEffect, 0);
  EXPECT_EQ(out.humeEffect, 0);
  EXPECT_EQ(out.janmahasatianEffect, 0);
}

TEST(ModelRun, SharedRunIsTheProgramWideRecord) {
  ResetModelRun();
  AdvanceModelRun(DrugModel::Minto, kMale40, 0.25, 1);
  EXPECT_GT(SharedModelRun().variants[2].startState[kC1], 0);
  ResetModelRun();
  EXPECT_EQ(SharedModelRun().variants[2].startState, StateVector{});
}

// An overflowing tick must not poison the run: the last good state is kept so the run can go
// on once the rate is corrected.
TEST(ModelRun, NonFiniteTickThrowsAndKeepsLastGoodState) {
  ModelRun run;
  RunTicks(run, kRemifentanil, 0.25, 3);
  ModelRun untouched = run;
  EXPECT_THROW(AdvanceModelRun(run, DrugModel::Minto, kMale40, 1e308, 1), FloatingPointOverflow);
  for (std::size_t v = 0; v < 3; ++v) {
    EXPECT_EQ(run.variants[v].startState, untouched.variants[v].startState) << "variant " << v;
  }
  const TickOutputs resumed = AdvanceModelRun(run, DrugModel::Minto, kMale40, 0.25, 1);
  const TickOutputs expected = AdvanceModelRun(untouched, DrugModel::Minto, kMale40, 0.25, 1);
  EXPECT_EQ(resumed.humePlasma, expected.humePlasma);
  EXPECT_EQ(resumed.janmahasatianEffect, expected.janmahasatianEffect);
}

}  // namespace
}  // namespace velmora
