// Dosing advice at the bedside: the plan a run gets, a record that keeps to it, and the
// deviations after which it needs a new one.
#include "bedside/bedside_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/drug_kinetics.h"
#include "engine/infusion_record.h"

namespace velmora {
namespace {

constexpr std::int64_t kStartMs = 2'000'000;
const PatientRecord kMale170{40, 1.70, 70, true};
const double kFactor = KineticsOf(Drug::Propofol).ratePerMinuteFactor;

std::int64_t At(double seconds) {
  return kStartMs + std::llround(seconds * 1000);
}

BedsideRun PropofolRun() {
  return BedsideRun(ModelChoice(DrugModel::Schnider), kFactor,
                    ModelChoice(DrugModel::EleveldPropofol));
}

PlanRequest Target4() {
  PlanRequest request;
  request.target = 4;
  return request;
}

// The bolus as the window shows it and the user gives it: whole mg.
double ShownDose(const BedsideStep& step) {
  return std::round(step.bolusPerKg * kMale170.weightKg);
}

// Gives the plan as a user at the bedside does: each bolus and each rate about when it is due
// (`lateTicks` after it), a tick computed every 5 s, the plan checked after each.
class Bedside {
 public:
  Bedside() : run(PropofolRun()) {}

  // The plan's first step before Start, as due: its bolus and the pump off.
  void MakeAndStart(const PlanRequest& request) {
    ASSERT_TRUE(plan.Make(run, kMale170, request));
    const BedsideStep& first = plan.steps()[0];
    if (first.bolusPerKg > 0) run.GiveBolus(At(0), ShownDose(first));
    run.ConfirmRate(At(0), first.rate);
    next_ = 1;
    run.Start(At(0));
  }

  // Until `seconds`; false, with the tick, as soon as the record has left the plan.
  bool Give(double seconds, int lateTicks = 0) {
    const std::vector<BedsideStep>& steps = plan.steps();
    for (std::int64_t tick = run.ticksDone() + 1; tick * 5 <= seconds; ++tick) {
      // During the tick that ends at 5 x tick s: what is due by now is given now.
      const double now = static_cast<double>(tick) * 5 - 4.5;
      for (;
           next_ < steps.size() &&
           static_cast<double>(steps[next_].tick + static_cast<std::size_t>(lateTicks)) * 5 <= now;
           ++next_) {
        if (steps[next_].bolusPerKg > 0) run.GiveBolus(At(now), ShownDose(steps[next_]));
        run.ConfirmRate(At(now), steps[next_].rate);
      }
      run.CatchUp(At(static_cast<double>(tick) * 5), kMale170);
      if (!plan.Check(run.record(), kMale170.weightKg)) {
        leftAtTick = run.record().ticks() - 1;
        return false;
      }
    }
    return true;
  }

  BedsideRun run;
  BedsidePlan plan;
  std::size_t leftAtTick = 0;

 private:
  std::size_t next_ = 0;
};

TEST(BedsidePlan, BeforeStartItIsTheEnginesPlanOnTheTicks) {
  BedsideRun run = PropofolRun();
  BedsidePlan plan;
  ASSERT_TRUE(plan.Make(run, kMale170, Target4()));
  const std::vector<PlanStep> engine = PlanToTarget(
      VariantModelParameters(DrugModel::Schnider, LbmVariant::James, kMale170), 70, kFactor, {},
      {{0, 4}},
      {.changeEverySeconds = 300, .rateStep = 0.1, .minBolusPerKg = 0.1, .endSeconds = 4 * 3600});
  ASSERT_EQ(plan.steps().size(), engine.size());
  for (std::size_t i = 0; i < engine.size(); ++i) {
    EXPECT_EQ(plan.steps()[i].tick * 5, engine[i].seconds);
    EXPECT_EQ(plan.steps()[i].bolusPerKg, engine[i].bolusPerKg);
    EXPECT_EQ(plan.steps()[i].rate, engine[i].rate);
  }
  EXPECT_EQ(plan.firstTick(), 0u);
  EXPECT_GT(plan.steps()[0].bolusPerKg, 0.9);
}

// Given as shown (whole mg, rates as the plan gives them), on time or a tick off, the plan is
// kept for its whole first hour, and it brings James's effect site to the target.
TEST(BedsidePlan, ARecordThatKeepsToThePlanFollowsIt) {
  for (const int late : {0, 1}) {
    SCOPED_TRACE("ticks late: " + std::to_string(late));
    Bedside bedside;
    bedside.MakeAndStart(Target4());
    EXPECT_TRUE(bedside.Give(3600, late)) << "left at tick " << bedside.leftAtTick;
    EXPECT_NEAR(bedside.run.lastTick().concentrations.effect[0], 4, 0.15);
  }
}

// The deviations that need a new plan: each is found at the tick it happens.
TEST(BedsidePlan, ARecordThatLeavesThePlanIsFound) {
  struct Case {
    const char* name;
    double bolus;   // mg given at 200.5 s, or 0
    double rate;    // confirmed at 200.5 s; < 0: none
    int lateTicks;  // how late the plan's own steps are given
    std::size_t leftAt;
  };
  const Case cases[] = {
      {"another rate", 0, 8, 0, 40},
      {"a bolus the plan does not give", 20, -1, 0, 41},
      {"a step two ticks late", 0, -1, 2, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bedside bedside;
    bedside.MakeAndStart(Target4());
    ASSERT_EQ(bedside.plan.steps()[1].tick, 19u) << "the pump starts at 95 s";
    if (c.bolus > 0 || c.rate >= 0) {
      ASSERT_TRUE(bedside.Give(200));
      if (c.bolus > 0) bedside.run.GiveBolus(At(200.5), c.bolus);
      if (c.rate >= 0) bedside.run.ConfirmRate(At(200.5), c.rate);
    }
    EXPECT_FALSE(bedside.Give(600, c.lateTicks));
    EXPECT_EQ(bedside.leftAtTick, c.leftAt);
  }
}

// The first bolus of the wrong size, or none at all by a tick after it was due, leaves the plan.
TEST(BedsidePlan, TheAdvisedBolusMustBeGivenAsShown) {
  for (const double factor : {0.0, 0.8}) {
    SCOPED_TRACE(factor);
    BedsideRun run = PropofolRun();
    BedsidePlan plan;
    ASSERT_TRUE(plan.Make(run, kMale170, Target4()));
    if (factor > 0) run.GiveBolus(At(0), ShownDose(plan.steps()[0]) * factor);
    run.Start(At(0));
    run.CatchUp(At(10), kMale170);
    ASSERT_EQ(run.record().ticks(), 2u);
    EXPECT_FALSE(plan.Check(run.record(), kMale170.weightKg));
  }
}

// During a run the plan starts at the next tick, from the state the run has reached, for the
// row asked: a variant of the program's model or the model beside it.
TEST(BedsidePlan, DuringARunItStartsFromTheRunsState) {
  for (const std::size_t row : {0u, 2u, 3u}) {
    SCOPED_TRACE(row);
    BedsideRun run = PropofolRun();
    run.ConfirmRate(At(-1), 10);
    run.Start(At(0));
    run.CatchUp(At(600), kMale170);
    PlanRequest request = Target4();
    request.row = row;
    BedsidePlan plan;
    ASSERT_TRUE(plan.Make(run, kMale170, request));
    EXPECT_EQ(plan.firstTick(), 120u);
    const bool second = row == 3;
    const ModelRun& state = second ? run.secondRun() : run.run();
    const std::size_t variant = second ? 0 : row;
    const std::vector<PlanStep> engine =
        PlanToTarget(VariantModelParameters(second ? *run.secondModel() : run.record().model(),
                                            variant, kMale170),
                     70, kFactor, state.variants[variant].startState, {{600, 4}},
                     {.changeEverySeconds = 300,
                      .rateStep = 0.1,
                      .minBolusPerKg = 0.1,
                      .endSeconds = 600 + 4 * 3600});
    ASSERT_EQ(plan.steps().size(), engine.size());
    EXPECT_EQ(plan.steps()[0].bolusPerKg, engine[0].bolusPerKg);
    EXPECT_EQ(plan.steps()[1].rate, engine[1].rate);
  }
  BedsideRun withoutSecond(ModelChoice(DrugModel::Schnider), kFactor);
  PlanRequest eleveld = Target4();
  eleveld.row = 3;
  BedsidePlan plan;
  EXPECT_FALSE(plan.Make(withoutSecond, kMale170, eleveld)) << "no model for that row";
  EXPECT_FALSE(plan.Make(withoutSecond, kMale170, PlanRequest{})) << "no target";
}

// What the plan would give, replayed through the ticks: the effect site at the target by the
// bolus's peak, for the row planned for.
TEST(BedsidePlan, ThePlannedRecordReachesTheTarget) {
  BedsideRun run = PropofolRun();
  BedsidePlan plan;
  ASSERT_TRUE(plan.Make(run, kMale170, Target4()));
  const InfusionRecord planned = plan.Planned(run.record(), kMale170, 240);
  ASSERT_EQ(planned.ticks(), 240u);
  ModelRun replay;
  double highest = 0;
  Replay(replay, planned, 0, planned.ticks(),
         [&](std::size_t tick, const TickInput&, const TickConcentrations& c) {
           if (tick < plan.steps()[1].tick) highest = std::max(highest, c.effect[0]);
         });
  EXPECT_NEAR(highest, 4, 0.02);
}

}  // namespace
}  // namespace velmora
