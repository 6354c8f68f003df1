// Dosing advice: the worked plans, each step against the figures given to nine digits, and what
// the plan does to the effect site when the steps are given as the ticks give them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/dosing_advice.h"
#include "engine/drug_kinetics.h"
#include "engine/engine.h"
#include "engine/infusion_record.h"
#include "tests/engine/expect_digits.h"
#include "tests/support/worked_plans.h"

namespace velmora::testing {
namespace {

std::vector<PlanStep> Plan(const Worked& w, const StateVector& state = {}) {
  const ModelParameters model = VariantModelParameters(w.model, LbmVariant::James, kMale170);
  return PlanToTarget(model, kMale170.weightKg, KineticsOf(w.drug).ratePerMinuteFactor, state,
                      w.targets, w.options);
}

TEST(PlanToTarget, WorkedPlans) {
  for (const Worked& w : kWorked) {
    SCOPED_TRACE(w.name);
    const std::vector<PlanStep> steps = Plan(w);
    ASSERT_EQ(steps.size(), w.steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      EXPECT_EQ(steps[i].seconds, w.steps[i].seconds);
      if (w.steps[i].bolusPerKg == 0) {
        EXPECT_EQ(steps[i].bolusPerKg, 0);
      } else {
        EXPECT_DIGITS(steps[i].bolusPerKg, w.steps[i].bolusPerKg, 9);
      }
      if (w.steps[i].rate == 0) {
        EXPECT_EQ(steps[i].rate, 0);
      } else {
        EXPECT_DIGITS(steps[i].rate, w.steps[i].rate, 9);
      }
    }
  }
}

// Effect-site concentrations (James) tick by tick when the record before the plan and the
// plan's steps are given as the program gives them: rates and boluses at the start of ticks.
std::vector<double> EffectSiteByTick(InfusionRecord record, const std::vector<PlanStep>& steps,
                                     double endSeconds) {
  for (const PlanStep& step : steps) {
    const std::size_t tick = TickAtOrAfter(step.seconds);
    if (step.bolusPerKg > 0) record.AddBolus(tick, step.bolusPerKg);
    record.SetRate(tick, step.rate);
  }
  record.SetTicks(TickAtOrAfter(endSeconds));
  std::vector<double> effect;
  ModelRun run;
  Replay(run, record, 0, record.ticks(),
         [&](std::size_t, const TickInput&, const TickConcentrations& c) {
           effect.push_back(c.effect[0]);
         });
  return effect;
}

struct Range {
  double lowest = 1e300, highest = 0;
};

// The effect site over [from, to) seconds; the one after tick n stands for (n + 1) * 5 s.
Range Within(const std::vector<double>& effect, double fromSeconds, double toSeconds) {
  Range range;
  for (std::size_t n = 0; n < effect.size(); ++n) {
    const double seconds = static_cast<double>(n + 1) * 5;
    if (seconds < fromSeconds || seconds >= toSeconds) continue;
    range.lowest = std::min(range.lowest, effect[n]);
    range.highest = std::max(range.highest, effect[n]);
  }
  return range;
}

// Given through the ticks, the Schnider plan brings the effect site to each target and holds it
// there within a few per cent; the first bolus peaks at the target.
TEST(PlanToTarget, GivenAsTicksReachesAndHoldsEachTarget) {
  const Worked& w = kWorked[0];
  const InfusionRecord empty(ModelChoice(DrugModel::Schnider),
                             KineticsOf(Drug::Propofol).ratePerMinuteFactor, kMale170);
  const std::vector<double> effect = EffectSiteByTick(empty, Plan(w), 2400);
  EXPECT_NEAR(Within(effect, 0, 300).highest, 4, 0.01) << "the bolus's peak";
  // After a fall the plasma is below the effect site when the pump restarts, so the first
  // interval swings wider than after a bolus's peak, where both are at the target.
  const struct {
    double from, to, level, within;
  } holds[] = {{95, 1200, 4, 0.03}, {1325, 1800, 3, 0.1}, {1870, 2400, 4.5, 0.03}};
  for (const auto& h : holds) {
    SCOPED_TRACE("holding " + std::to_string(h.level));
    EXPECT_LT(Within(effect, h.from, h.to).highest, h.level * (1 + h.within));
    EXPECT_GT(Within(effect, h.from, h.to).lowest, h.level * (1 - h.within));
  }
}

// From the state a record leaves (ten minutes at 10 mg/kg/hr, effect site about 3.2): a target
// below the effect site waits with the pump off until it has fallen to it, and one above needs
// a smaller bolus than into an empty body.
TEST(PlanToTarget, StartsFromTheStateTheRecordLeaves) {
  const ModelChoice schnider(DrugModel::Schnider);
  const double factor = KineticsOf(Drug::Propofol).ratePerMinuteFactor;
  InfusionRecord record(schnider, factor, kMale170);
  record.SetRate(0, 10);
  record.SetTicks(120);
  ModelRun run;
  Replay(run, record, 0, record.ticks());
  const StateVector state = run.variants[0].startState;
  ASSERT_GT(state[kCe], 2);
  ASSERT_LT(state[kCe], 4);
  const ModelParameters model =
      VariantModelParameters(DrugModel::Schnider, LbmVariant::James, kMale170);
  const PlanOptions options{.changeEverySeconds = 300, .endSeconds = 1800};

  const std::vector<PlanStep> down = PlanToTarget(model, 70, factor, state, {{600, 1}}, options);
  ASSERT_GE(down.size(), 2u);
  EXPECT_EQ(down[0], (PlanStep{600, 0, 0}));
  EXPECT_GT(down[1].seconds, 600);
  EXPECT_GT(down[1].rate, 0);
  const std::vector<double> fallen = EffectSiteByTick(record, down, 1800);
  EXPECT_LE(fallen[static_cast<std::size_t>(down[1].seconds / 5) - 1], 1.0)
      << "the pump restarts only once the effect site is at the target";
  EXPECT_GT(fallen[static_cast<std::size_t>(down[1].seconds / 5) - 2], 1.0)
      << "and not a tick later than that";

  const std::vector<PlanStep> up = PlanToTarget(model, 70, factor, state, {{600, 4.5}}, options);
  const std::vector<PlanStep> fromEmpty =
      PlanToTarget(model, 70, factor, StateVector{}, {{0, 4.5}}, options);
  ASSERT_FALSE(up.empty());
  ASSERT_FALSE(fromEmpty.empty());
  EXPECT_GT(up[0].bolusPerKg, 0);
  EXPECT_LT(up[0].bolusPerKg, fromEmpty[0].bolusPerKg);
  EXPECT_NEAR(Within(EffectSiteByTick(record, up, 1800), 600, 900).highest, 4.5, 0.01);
}

// A bolus below the minimum is not advised: the holding rates start at the target.
TEST(PlanToTarget, NoBolusBelowTheMinimum) {
  Worked w = kWorked[0];
  w.targets = {{0, 4}};
  w.options.minBolusPerKg = 1;  // above the 0.99 the target needs
  const std::vector<PlanStep> steps = Plan(w);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps[0].seconds, 0);
  EXPECT_EQ(steps[0].bolusPerKg, 0);
  EXPECT_GT(steps[0].rate, 0);
  for (const PlanStep& step : steps) EXPECT_EQ(step.bolusPerKg, 0);
}

// A rate rounded to the pump's step is the figure the pump shows: 3 steps of 0.1 are 0.3, not
// 0.30000000000000004, which the command line would write as such.
TEST(PlanToTarget, RatesOnAStepAreThePumpsFigures) {
  for (const double perUnit : {10.0, 20.0, 100.0}) {
    SCOPED_TRACE(perUnit);
    for (const Worked& worked : kWorked) {
      Worked w = worked;
      w.options.rateStep = 1 / perUnit;
      for (const PlanStep& step : Plan(w)) {
        EXPECT_EQ(step.rate, std::round(step.rate * perUnit) / perUnit) << step.seconds;
      }
    }
  }
}

// Targets and steps stay within the plan's end; a target after it plans nothing.
TEST(PlanToTarget, NothingAtOrAfterTheEnd) {
  Worked w = kWorked[0];
  w.options.endSeconds = 1200;
  for (const PlanStep& step : Plan(w)) EXPECT_LT(step.seconds, 1200);
  w.targets = {{1300, 4}};
  EXPECT_TRUE(Plan(w).empty());
}

// A target acts from the first tick at or after its time, the tick the record gives that time;
// one a hair past a tick's start waits for the next.
TEST(PlanToTarget, TargetActsFromTheFirstTickAtOrAfterIt) {
  const double cases[] = {0, 600, std::nextafter(600.0, 1e300), 600.000000001, 602.5, 604.999};
  for (const double at : cases) {
    SCOPED_TRACE(at);
    Worked w = kWorked[0];
    w.targets = {{at, 4}};
    const std::vector<PlanStep> steps = Plan(w);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps[0].seconds, static_cast<double>(TickAtOrAfter(at) * kTickSeconds));
  }
}

}  // namespace
}  // namespace velmora::testing
