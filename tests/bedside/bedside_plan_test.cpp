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

// Gives the plan as a user at the bedside does: each bolus and each rate `offsetSeconds` after
// the time its step shows (before it when negative), a tick computed every 5 s, the plan checked
// after each.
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
  bool Give(double seconds, double offsetSeconds = 0.5) {
    const std::vector<BedsideStep>& steps = plan.steps();
    for (std::int64_t tick = run.ticksDone() + 1; tick * 5 <= seconds; ++tick) {
      // What is due by the end of this tick is given at its time, before the tick is computed.
      const double end = static_cast<double>(tick) * 5;
      for (; next_ < steps.size() && StepSeconds(next_) + offsetSeconds <= end; ++next_) {
        const double at = StepSeconds(next_) + offsetSeconds;
        if (steps[next_].bolusPerKg > 0) run.GiveBolus(At(at), ShownDose(steps[next_]));
        run.ConfirmRate(At(at), steps[next_].rate);
      }
      run.CatchUp(At(end), kMale170);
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
  double StepSeconds(std::size_t step) const {
    return static_cast<double>(plan.steps()[step].tick) * 5;
  }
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

// Given as shown (whole mg, rates as the plan gives them), each step on time or up to 30 s early
// or late, the plan is kept for its whole first hour, and it brings James's effect site to the
// target.
TEST(BedsidePlan, ARecordThatKeepsToThePlanFollowsIt) {
  for (const double offset : {0.5, -29.0, -11.0, 11.0, 30.0}) {
    SCOPED_TRACE("seconds after the step: " + std::to_string(offset));
    Bedside bedside;
    bedside.MakeAndStart(Target4());
    EXPECT_TRUE(bedside.Give(3600, offset)) << "left at tick " << bedside.leftAtTick;
    EXPECT_NEAR(bedside.run.lastTick().concentrations.effect[0], 4, 0.15);
  }
}

// The deviations that need a new plan: each is found at the tick it happens.
TEST(BedsidePlan, ARecordThatLeavesThePlanIsFound) {
  struct Case {
    const char* name;
    double bolus;   // mg given at 200.5 s, or 0
    double rate;    // confirmed at 200.5 s; < 0: none
    double offset;  // seconds after its time each of the plan's own steps is given
    std::size_t leftAt;
  };
  const Case cases[] = {
      {"another rate", 0, 8, 0.5, 41},  // inside tick 40: tick 41 starts at it
      {"a bolus the plan does not give", 20, -1, 0.5, 41},
      // The pump starts at tick 19: still off at the start of tick 25, or already on at the
      // start of tick 13 (given inside the tick before).
      {"a step 31 s late", 0, -1, 31, 25},
      {"a step 31 s early", 0, -1, -31, 13},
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
    EXPECT_FALSE(bedside.Give(600, c.offset));
    EXPECT_EQ(bedside.leftAtTick, c.leftAt);
  }
}

// The first bolus of the wrong size leaves the plan at once; none at all, once 30 s have passed
// since it was due.
TEST(BedsidePlan, TheAdvisedBolusMustBeGivenAsShown) {
  struct Case {
    double factor;  // of the dose shown
    std::size_t leftAt;
  };
  for (const Case c : {Case{0.8, 0}, Case{0, 6}}) {
    SCOPED_TRACE(c.factor);
    BedsideRun run = PropofolRun();
    BedsidePlan plan;
    ASSERT_TRUE(plan.Make(run, kMale170, Target4()));
    if (c.factor > 0) run.GiveBolus(At(0), ShownDose(plan.steps()[0]) * c.factor);
    run.Start(At(0));
    for (std::size_t tick = 0; tick < c.leftAt; ++tick) {
      run.CatchUp(At(static_cast<double>(tick + 1) * 5), kMale170);
      ASSERT_TRUE(plan.Check(run.record(), kMale170.weightKg)) << tick;
    }
    run.CatchUp(At(static_cast<double>(c.leftAt + 1) * 5), kMale170);
    EXPECT_FALSE(plan.Check(run.record(), kMale170.weightKg));
  }
}

// A plan made during a run asks at once for its bolus and the pump off. Each given up to 30 s
// after it asked is the plan's; later, the record has left it.
TEST(BedsidePlan, TheFirstStepIsThePlansUpTo30SecondsLate) {
  struct Case {
    const char* name;
    double bolusAfter;  // seconds after the plan asked; < 0: never
    double pumpOffAfter;
    int leftAt;  // -1: kept
  };
  const Case cases[] = {
      {"the pump off 11 s late", 0.5, 11, -1}, {"both 11 s late", 11, 11, -1},
      {"both 30 s late", 30, 30, -1},          {"the pump off 31 s late", 0.5, 31, 126},
      {"the bolus 31 s late", 31, 0.5, 126},   {"no bolus", -1, 0.5, 126},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BedsideRun run = PropofolRun();
    run.ConfirmRate(At(-1), 10);
    run.Start(At(0));
    run.CatchUp(At(600), kMale170);
    BedsidePlan plan;
    ASSERT_TRUE(plan.Make(run, kMale170, Target4()));
    const BedsideStep first = plan.steps()[0];
    ASSERT_EQ(first.tick, 120u);
    ASSERT_GT(first.bolusPerKg, 0);
    ASSERT_EQ(first.rate, 0);
    // Given during the tick from `start` when its moment lies in it.
    auto givenIn = [](double after, double start) {
      return after >= 0 && 600 + after > start && 600 + after <= start + 5;
    };
    int leftAt = -1;
    const auto pumpOn = static_cast<int>(plan.steps()[1].tick);
    ASSERT_GT(pumpOn, 127) << "the next step comes after the first one's time is over";
    for (int tick = 120; tick < pumpOn && leftAt < 0; ++tick) {
      const double start = static_cast<double>(tick) * 5;
      if (givenIn(c.bolusAfter, start)) run.GiveBolus(At(600 + c.bolusAfter), ShownDose(first));
      if (givenIn(c.pumpOffAfter, start)) run.ConfirmRate(At(600 + c.pumpOffAfter), 0);
      run.CatchUp(At(start + 5), kMale170);
      if (!plan.Check(run.record(), kMale170.weightKg)) leftAt = tick;
    }
    EXPECT_EQ(leftAt, c.leftAt);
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
