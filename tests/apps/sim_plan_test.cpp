// velmora-sim --target: the worked plans as the command line writes them, the history before
// the first target, and the arguments it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "apps/sim.h"
#include "engine/dosing_advice.h"
#include "tests/apps/run_sim.h"
#include "tests/support/worked_plans.h"

namespace velmora::sim {
namespace {

using testing::Args;
using testing::Fields;
using testing::Lines;
using testing::Result;
using testing::RunCommand;

// Without a format argument to_chars picks the shortest text that reads back as the same double,
// so 0.1 becomes "0.1" and the command parses exactly the number the table holds.
std::string ShortestText(double value) {
  char text[32];
  // to_chars writes no terminating zero, so the string is built from the range that ends at the
  // returned ptr. The shortest form of a double takes at most 24 characters, as
  // -2.2250738585072014e-308 does, so 32 leave room and the error code is not looked at.
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The worked patient of the dosing advice: male, 40 years, 1.70 m, 70 kg.
Args Patient170(const char* drug, Args extra) {
  Args args = {"--drug", drug,       "--sex", "male",     "--age",
               "40",     "--height", "1.70",  "--weight", "70"};
  // The extra arguments go last, so a case that ends in an option without its value still ends the
  // whole command line with it.
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The worked plan's arguments: its patient, drug, targets and options.
Args WorkedArgs(const velmora::testing::Worked& w) {
  // Patient170 takes a C string, so the name is first copied into a std::string, which lives until
  // the call has returned.
  Args args = Patient170(std::string(KineticsOf(w.drug).name).c_str(), {});
  for (const TargetLevel& target : w.targets) {
    // Each target becomes an option of its own: 2.5 at 600 s is written as --target 600=2.5.
    args.insert(args.end(),
                {"--target", ShortestText(target.seconds) + "=" + ShortestText(target.level)});
  }
  args.insert(args.end(), {"--change-every", ShortestText(w.options.changeEverySeconds),
                           "--duration", ShortestText(w.options.endSeconds)});
  // A rateStep of 0 is expressed by leaving the option out, since the command refuses --rate-step
  // 0.
  if (w.options.rateStep > 0) {
    args.insert(args.end(), {"--rate-step", ShortestText(w.options.rateStep)});
  }
  return args;
}

// Each row against the worked figures, given to nine digits: well within 1e-6 relative.
TEST(VelmoraSimTarget, WorkedPlans) {
  for (const velmora::testing::Worked& w : velmora::testing::kWorked) {
    SCOPED_TRACE(w.name);
    const Result r = RunCommand(WorkedArgs(w));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    // The header and one line for each step. This has to be an ASSERT because the loop below reads
    // lines[i + 1] unchecked.
    ASSERT_EQ(lines.size(), w.steps.size() + 1) << r.out;
    EXPECT_EQ(lines[0], "time_s,bolus,rate");
    // rfind from position 0 can only match at the start of the line. The text is checked because
    // the comparison of numbers below would accept -0 as equal to 0.
    EXPECT_EQ(lines[1].rfind("0,", 0), 0u) << "Start is 0, not -0";
    for (std::size_t i = 0; i < w.steps.size(); ++i) {
      const PlanStep& step = w.steps[i];
      const std::vector<double> fields = Fields(lines[i + 1]);
      ASSERT_EQ(fields.size(), 3u) << lines[i + 1];
      EXPECT_EQ(fields[0], step.seconds) << lines[i + 1];
      // The tolerance scales with the expected figure, so where a step has no bolus it is 0 and
      // the field must be exactly 0.
      EXPECT_NEAR(fields[1], step.bolusPerKg, 1e-6 * step.bolusPerKg) << lines[i + 1];
      EXPECT_NEAR(fields[2], step.rate, 1e-6 * step.rate) << lines[i + 1];
      // Rates on the pump's step are written as the pump shows them.
      if (w.options.rateStep > 0 && step.bolusPerKg == 0) {
        // The text shows what the tolerance lets through: a rate of 12.1 must not appear as
        // 12.100000000000001. Steps with a bolus are left out because the middle field is spelled
        // "0" here.
        EXPECT_EQ(lines[i + 1], ShortestText(step.seconds) + ",0," + ShortestText(step.rate))
            << "a rate on the step";
      }
    }
  }
}

// The plan for the chosen variant, from the state that the rates and boluses before the first
// target leave: the engine's plan for the same record, to the bit.
TEST(VelmoraSimTarget, PlansFromTheHistoryForTheChosenVariant) {
  // The index is the variant's place in ModelRun::variants and in VariantModelParameters; it has
  // to belong to the name beside it.
  struct Case {
    const char* variant;
    std::size_t index;
  };
  const Case cases[] = {{"james", 0}, {"hume", 1}, {"janmahasatian", 2}};
  // All of this lies before the first target at 600 s, as the command demands of rates and boluses
  // given along with --target.
  const Args history = {"--rate", "0=10", "--bolus", "0=1", "--rate", "300=6"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    Args args = history;
    args.insert(args.end(), {"--target", "600=2.5", "--duration", "1800", "--variant", c.variant});
    const Result r = RunCommand(Patient170("propofol", args));
    ASSERT_EQ(r.code, 0) << r.err;

    SimOptions options;
    std::string message;
    // The same arguments are parsed a second time to get the options from which the expected plan
    // is computed directly with the engine.
    ASSERT_TRUE(ParseSimArguments(Patient170("propofol", args), options, message)) << message;
    InfusionRecord record = RecordOf(options, options.model);
    // A tick is 5 s, so 120 ticks reach 600 s, and the replay leaves startState where the first
    // target begins.
    record.SetTicks(120);
    ModelRun run;
    Replay(run, record, 0, 120);
    // The 70 is the weight in kg that Patient170 writes. No --change-every is given above, so the
    // 300 here must equal the interval the command uses by itself, and endSeconds must equal
    // --duration.
    const std::vector<PlanStep> steps =
        PlanToTarget(VariantModelParameters(options.model, c.index, options.patient), 70,
                     options.ratePerMinuteFactor, run.variants[c.index].startState, {{600, 2.5}},
                     {.changeEverySeconds = 300, .endSeconds = 1800});
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), steps.size() + 1) << r.out;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const std::vector<double> fields = Fields(lines[i + 1]);
      // Exact equality is possible because the CSV prints numbers that read back to the same
      // double. Comparing whole vectors also catches a missing or surplus field.
      EXPECT_EQ(fields, (std::vector<double>{steps[i].seconds, steps[i].bolusPerKg, steps[i].rate}))
          << lines[i + 1];
    }
    EXPECT_EQ(lines[1], "600,0,0") << "the effect site is above 2.5 there: it falls first";
  }
}

// Targets act from their tick: two for one tick are one, the later given; the order given does
// not matter otherwise.
TEST(VelmoraSimTarget, TargetsTakeTheTickOrder) {
  const Result sorted = RunCommand(
      Patient170("propofol", {"--target", "0=4", "--target", "600=3", "--duration", "1200"}));
  // 598 s falls within a tick and moves up to the one starting at 600 s, where 600=3 is given
  // later and replaces it. What remains is 0=4 and 600=3, the same as the sorted list.
  const Result shuffled =
      RunCommand(Patient170("propofol", {"--target", "598=5", "--target", "600=3", "--target",
                                         "0=4", "--duration", "1200"}));
  ASSERT_EQ(sorted.code, 0) << sorted.err;
  // A refused run writes nothing to its output, so a failure of the shuffled command shows up here
  // too.
  EXPECT_EQ(shuffled.out, sorted.out);
}

// A target a hair past a tick's start is the next tick's, from the state the history leaves
// there: the plan for that tick exactly.
TEST(VelmoraSimTarget, TargetJustPastATickIsTheNextTicks) {
  const Args history = {"--rate", "0=10", "--duration", "1800"};
  Args justPast = history;
  justPast.insert(justPast.end(), {"--target", "600.000000001=2.5"});
  Args next = history;
  next.insert(next.end(), {"--target", "605=2.5"});
  const Result r = RunCommand(Patient170("propofol", justPast));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).at(1).rfind("605,", 0), 0u) << r.out;
  EXPECT_EQ(r.out, RunCommand(Patient170("propofol", next)).out);
}

TEST(VelmoraSimTarget, BadArgumentsNameTheArgument) {
  struct Case {
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {{"--target", "5"}, "--target: '5' must be T=C"},
      {{"--target", "0=0"}, "--target: '0' must be greater than 0"},
      {{"--target", "-5=1"}, "--target: '-5' must be 0 or more"},
      {{"--target", "0=4", "--change-every", "7"},
       "--change-every: '7' must be a positive multiple of 5 seconds, at most 31622400"},
      {{"--target", "0=4", "--rate-step", "0"}, "--rate-step: '0' must be greater than 0"},
      {{"--target", "0=4", "--min-bolus", "-1"}, "--min-bolus: '-1' must be 0 or more"},
      {{"--target", "0=4", "--variant", "boer"},
       "--variant: 'boer' must be james, hume or janmahasatian"},
      {{"--target", "0=4", "--model", "eleveld", "--variant", "james"},
       "--variant: applies to models with several lean body masses (schnider), not to eleveld"},
      {{"--target", "0=4", "--model", "all"}, "--target: plans for one model, not --model all"},
      {{"--target", "0=4", "--every", "60"}, "--every excludes --target"},
      {{"--target", "0=4", "--wake", "1"}, "--wake excludes --target"},
      {{"--target", "0=4", "--parameters"}, "--target excludes --parameters"},
      {{"--change-every", "300"}, "--change-every requires --target"},
      {{"--variant", "hume"}, "--variant requires --target"},
      {{"--target", "600=4", "--rate", "600=5"},
       "--rate: time 600 is not before the first --target (600 s)"},
      {{"--target", "600=4", "--bolus", "598=1"},
       "--bolus: time 598 is not before the first --target (600 s)"},
      {{"--target", "1300=4"}, "--target: time 1300 is past --duration 1200"},
      {{"--duration", "1200", "--target", "0=4", "--target"}, "--target: 1 required T=C missing"},
  };
  for (const Case& c : cases) {
    Args args = c.args;
    if (std::find(args.begin(), args.end(), "--duration") == args.end()) {
      args.insert(args.end(), {"--duration", "1200"});
    }
    const Result r = RunCommand(Patient170("propofol", args));
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(r.err, "velmora-sim: " + c.message + "\n");
  }
}

}  // namespace
}  // namespace velmora::sim
