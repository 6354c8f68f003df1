#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "engine/drug_kinetics.h"
#include "engine/engine.h"

namespace velmora {
namespace {

// The bolus test below writes this weight as a plain 70, so a change here has to be made there
// too.
const PatientRecord kMale40{40, 1.75, 70, true};
const DrugKinetics& kPropofol = KineticsOf(Drug::Propofol);
const DrugKinetics& kRemifentanil = KineticsOf(Drug::Remifentanil);

TickOutputs AdvanceOnce(ModelRun& run, const DrugKinetics& drug, double rate) {
  return AdvanceModelRun(run, drug.defaultModel, kMale40, rate, drug.ratePerMinuteFactor);
}

// Returns the outputs of the last tick only. The run keeps its state, so further calls continue
// from there.
TickOutputs RunTicks(ModelRun& run, const DrugKinetics& drug, double rate, int ticks) {
  TickOutputs out;
  for (int i = 0; i < ticks; ++i) out = AdvanceOnce(run, drug, rate);
  return out;
}

// The worked examples, as the window shows them: two decimals, plasma/effect per variant.
TEST(ModelRun, WorkedValuesToTwoDecimals) {
  struct Case {
    const DrugKinetics& drug;
    double rate;
    int ticks;
    TickOutputs shown;
  };
  // 12 ticks are one minute and 120 are ten. The tolerance of 0.005 below is half a unit in the
  // second decimal shown.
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

TEST(ModelRun, ZeroRateStaysExactlyZero) {
  ModelRun run;
  for (int tick = 0; tick < 24; ++tick) {
    const TickOutputs out = AdvanceOnce(run, kRemifentanil, 0);
    for (double value : {out.jamesPlasma, out.jamesEffect, out.humePlasma, out.humeEffect,
                         out.janmahasatianPlasma, out.janmahasatianEffect}) {
      ASSERT_EQ(value, 0) << "tick " << tick + 1;
    }
  }
  for (const VariantState& v : run.variants) {
    // Element 0 is the time, which advances even when no drug is given, so the check starts at 1.
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(v.startState[i], 0);
  }
}

TEST(ModelRun, FirstTickPlasmaLeadsEffectSite) {
  // Going through the whole table covers a newly added drug too. The rate of 1 is in each drug's
  // own unit, as only the order of the two concentrations matters.
  for (const DrugKinetics& drug : kDrugKinetics) {
    ModelRun run;
    const TickOutputs out = AdvanceOnce(run, drug, 1);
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
  // A tick is 1/12 minute in five steps, so h is one second. The sum is built by repeated addition
  // because the exact comparison needs the same rounding; 150 * h could differ in the last bits.
  const double h = (1.0 / 12 - 0) / 5;
  double expected = 0;
  for (int i = 0; i < 5 * ticks; ++i) expected += h;
  for (const VariantState& v : run.variants) EXPECT_EQ(v.startState[kT], expected);
  EXPECT_NEAR(expected, ticks / 12.0, 1e-12);
}

TEST(ModelRun, StartStateIsRowFiveAndLaterRowsAreNeverWritten) {
  ModelRun run;
  for (VariantState& v : run.variants) {
    // No concentration can be negative here, so -1 marks a row that no tick has written.
    for (int row = 6; row < kTickResultRows; ++row) v.results[row].fill(-1);
  }
  RunTicks(run, kPropofol, 10, 7);
  for (const VariantState& v : run.variants) {
    EXPECT_EQ(v.startState, v.results[5]);
    // Six ticks are complete by then, and 6 / 12 is 0.5 minutes.
    EXPECT_NEAR(v.results[0][kT], 0.5, 1e-12) << "row 0 starts the 7th tick";
    for (int row = 6; row < kTickResultRows; ++row) EXPECT_EQ(v.results[row][kC1], -1);
  }
}

TEST(ModelRun, ResetStartsTheNextRunFromAnEmptyBody) {
  ModelRun run;
  RunTicks(run, kRemifentanil, 0.25, 40);
  ResetModelRun(run);
  for (const VariantState& v : run.variants) EXPECT_EQ(v.startState, StateVector{});
  // With the rate at 0, drug left over from the 40 ticks would show up as a nonzero output.
  const TickOutputs out = AdvanceOnce(run, kRemifentanil, 0);
  EXPECT_EQ(out.jamesPlasma, 0);
  EXPECT_EQ(out.jamesEffect, 0);
  EXPECT_EQ(out.humeEffect, 0);
  EXPECT_EQ(out.janmahasatianEffect, 0);
}

// An overflowing tick must not poison the run: the last good state is kept so the run can go
// on once the rate is corrected.
TEST(ModelRun, NonFiniteTickThrowsAndKeepsLastGoodState) {
  ModelRun run;
  RunTicks(run, kRemifentanil, 0.25, 3);
  ModelRun untouched = run;
  // 1e308 times 70 kg is beyond the double range, although the rate itself is finite.
  EXPECT_THROW(AdvanceOnce(run, kRemifentanil, 1e308), FloatingPointOverflow);
  for (std::size_t v = 0; v < 3; ++v) {
    EXPECT_EQ(run.variants[v].startState, untouched.variants[v].startState) << "variant " << v;
  }
  // Both runs now take the same tick. Equal results show that the failed one left nothing behind
  // that alters later ticks.
  const TickOutputs resumed = AdvanceOnce(run, kRemifentanil, 0.25);
  const TickOutputs expected = AdvanceOnce(untouched, kRemifentanil, 0.25);
  EXPECT_EQ(resumed.humePlasma, expected.humePlasma);
  EXPECT_EQ(resumed.janmahasatianEffect, expected.janmahasatianEffect);
}

// A bolus enters C1 of every variant through that variant's own V1, before the tick's
// integration; C2, C3 and the effect site are not touched, and the rate still acts.
TEST(ModelRun, BolusRaisesEachVariantsC1ByItsOwnV1) {
  ModelRun run;
  RunTicks(run, kRemifentanil, 0.25, 2);
  const ModelRun before = run;
  TickInput input;
  input.model = DrugModel::Minto;
  input.patient = kMale40;
  input.rate = 0.25;
  input.bolusPerKg = 1.5;
  const TickConcentrations out = AdvanceModelRun(run, input);
  ASSERT_EQ(out.variantCount, 3u);
  for (std::size_t v = 0; v < 3; ++v) {
    SCOPED_TRACE("variant " + std::to_string(v + 1));
    const StateVector& start = before.variants[v].startState;
    const StateVector& row0 = run.variants[v].results[0];
    const double V1 = VariantVolumesAndClearances(DrugModel::Minto, v, kMale40).V1;
    // For James, 1.5 * 70 = 105 over a V1 of about 5.209 raises C1 by about 20.16. The comparison
    // is exact, so the product must be formed before the division, as here.
    EXPECT_EQ(row0[kC1], start[kC1] + 1.5 * 70 / V1);
    for (std::size_t i : {kT, kC2, kC3, kCe}) EXPECT_EQ(row0[i], start[i]) << "element " << i;
    // The same tick without the bolus, from the raised state, gives the same bits.
    VariantState raised = before.variants[v];
    // Only C1 is replaced, so the bolus is treated as mixed into the central volume at once, at
    // the start of the tick.
    raised.startState[kC1] = row0[kC1];
    IntegrateVariantTick(raised, VariantModelParameters(DrugModel::Minto, kLbmVariants[v], kMale40),
                         0.25, 70, 1, 0);
    EXPECT_EQ(out.plasma[v], raised.results[5][kC1]);
    EXPECT_EQ(out.effect[v], raised.results[5][kCe]);
  }
}

// A model with its own body size runs one variant; the others are left alone.
TEST(ModelRun, OneVariantModelUsesTheFirstStateOnly) {
  ModelRun run;
  // The marker -1 would be overwritten if the tick touched a variant beyond the first. The first
  // is then emptied again so that it starts without drug.
  for (VariantState& v : run.variants) v.startState.fill(-1);
  run.variants[0].startState = StateVector{};
  TickInput input;
  input.model = ModelChoice(kPropofol.otherModels[0], {true, false});
  input.patient = kMale40;
  input.rate = 10;
  // Propofol rates are per hour: 10 mg/kg/hr enters the model as 1/6 mg/kg/min.
  input.ratePerMinuteFactor = kPropofol.ratePerMinuteFactor;
  const TickConcentrations out = AdvanceModelRun(run, input);
  EXPECT_EQ(out.variantCount, 1u);
  EXPECT_GT(out.plasma[0], out.effect[0]);
  EXPECT_GT(out.effect[0], 0);
  // Entries from variantCount on stay 0; they do not pick up the -1 in the unused states.
  EXPECT_EQ(out.plasma[1], 0);
  for (std::size_t v = 1; v < 3; ++v) EXPECT_EQ(run.variants[v].startState[kC1], -1);
  EXPECT_EQ(run.variants[0].startState, run.variants[0].results[5]);
}

// A bolus whose concentration leaves the double range fails the tick like an overflowing rate.
TEST(ModelRun, NonFiniteBolusThrowsAndKeepsLastGoodState) {
  ModelRun run;
  RunTicks(run, kPropofol, 10, 3);
  const ModelRun untouched = run;
  TickInput input;
  input.model = kPropofol.defaultModel;
  input.patient = kMale40;
  input.rate = 10;
  input.ratePerMinuteFactor = kPropofol.ratePerMinuteFactor;
  // The dose is finite, but 70 kg times 1e307 is 7e308 and overflows. The three ticks before it
  // give a nonzero state to preserve.
  input.bolusPerKg = 1e307;
  EXPECT_THROW(AdvanceModelRun(run, input), FloatingPointOverflow);
  for (std::size_t v = 0; v < 3; ++v) {
    EXPECT_EQ(run.variants[v].startState, untouched.variants[v].startState) << "variant " << v;
  }
}

// What the model cannot compute is an answer; a refusal of the integrator, like any other
// error, is a fault that goes on to the caller.
TEST(ModelComputes, AnswersWhatTheModelCannotTakeAndPassesFaultsOn) {
  struct Case {
    const char* name;
    void (*compute)();
    bool computes;  // when nothing goes on
  };
  const Case answers[] = {
      {"nothing thrown", [] {}, true},
      {"beyond the double range", [] { throw FloatingPointOverflow(); }, false},
      {"no rows", [] { throw std::bad_alloc(); }, false},
  };
  for (const Case& c : answers) EXPECT_EQ(ModelComputes(c.compute), c.computes) << c.name;

  EXPECT_THROW(ModelComputes([] { throw IntegrationFailure(IntegrationError::NoRange); }),
               IntegrationFailure);
  EXPECT_THROW(ModelComputes([] { throw std::out_of_range("variant"); }), std::out_of_range);
  // A tick that overflows, as the run raises it.
  ModelRun run;
  run.variants[0].startState[kC1] = 1e308;
  const TickInput input{DrugModel::Minto, {40, 1.75, 70, true}, 1e300, 1};
  EXPECT_FALSE(ModelComputes([&] { AdvanceModelRun(run, input); }));
}

}  // namespace
}  // namespace velmora
