// velmora-sim's models, boluses and parameters: each number as the engine computes it.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "apps/sim.h"
#include "engine/projection.h"
#include "tests/apps/run_sim.h"
#include "tests/engine/expect_digits.h"

namespace velmora::sim {
namespace {

using testing::Args;
using testing::Fields;
using testing::Lines;
using testing::Remifentanil;
using testing::Result;
using testing::RunCommand;

// Male, 50 years, 1.71 m, 70 kg: the published Eleveld check patient.
Args Propofol(Args extra) {
  // These numbers must stay equal to the PatientRecord {50, 1.71, 70, true} that the tests below
  // hand to the engine directly; changing one side alone makes the exact comparisons fail.
  Args args = {"--drug", "propofol", "--sex", "male",     "--age",
               "50",     "--height", "1.71",  "--weight", "70"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST(VelmoraSim, ModelOptionsAreCheckedAgainstTheDrug) {
  struct Case {
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {Propofol({"--model", "marsh", "--duration", "60"}),
       "--model: 'marsh' must be schnider, eleveld or all for propofol"},
      {Propofol({"--model", "minto", "--duration", "60"}), "--model: 'minto' must be schnider,"},
      {Remifentanil({"--model", "schnider", "--duration", "60"}),
       "--model: 'schnider' must be minto, eleveld or all for remifentanil"},
      {Propofol({"--model", "Eleveld", "--duration", "60"}), "--model: 'Eleveld'"},
      {Propofol({"--model", "All", "--duration", "60"}), "--model: 'All'"},
      {Propofol({"--opioid", "no", "--duration", "60"}),
       "--opioid: applies to the Eleveld propofol"},
      {Propofol({"--model", "schnider", "--site", "venous", "--duration", "60"}),
       "--site: applies to the Eleveld propofol"},
      {Remifentanil({"--model", "eleveld", "--opioid", "yes", "--duration", "60"}),
       "--opioid: applies to the Eleveld propofol"},
      {Remifentanil({"--model", "all", "--site", "arterial", "--duration", "60"}),
       "--site: applies to the Eleveld propofol model only (--drug propofol --model eleveld or "
       "all)"},
      {Propofol({"--model", "all", "--opioid", "maybe", "--duration", "60"}),
       "--opioid: maybe not in {yes,no}"},
      {Propofol({"--model", "eleveld", "--opioid", "maybe", "--duration", "60"}),
       "--opioid: maybe not in {yes,no}"},
      {Propofol({"--model", "eleveld", "--site", "central", "--duration", "60"}),
       "--site: central not in {arterial,venous}"},
      {Propofol({"--model", "eleveld", "--model", "eleveld", "--duration", "60"}),
       "--model: At Most 1 required but received 2"},
      {Propofol({"--parameters", "--parameters"}),
       "--parameters: At Most 1 required but received 2"},
      {Propofol({"--duration", "60", "--bolus", "5"}), "--bolus: '5' must be T=D"},
      {Propofol({"--duration", "60", "--bolus", "0=-1"}), "--bolus: '-1' must be 0 or more"},
      {Propofol({"--duration", "60", "--bolus", "x=1"}), "--bolus: 'x' is not a number"},
      {Propofol({"--duration", "60", "--bolus", "60.5=1"}),
       "--bolus: time 60.5 is past --duration 60"},
      {Propofol({"--model", "eleveld"}), "--duration is required"},
      {Propofol({"--parameters", "--duration", "7"}),
       "--duration: '7' must be a positive multiple"},
      {Propofol({"--parameters", "--every", "0"}), "--every: '0'"},
      {Propofol({"--parameters", "--bolus", "1"}), "--bolus: '1' must be T=D"},
  };
  for (const Case& c : cases) {
    const Result r = RunCommand(c.args);
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_NE(r.err.find("velmora-sim: " + c.message), std::string::npos)
        << "expected " << c.message << "\nin " << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  }
}

std::vector<double> ParameterValues(const VolumesAndClearances& m) {
  // The order is that of the header checked below, V1 to ke0, because the printed row is compared
  // with this vector by position.
  return {m.V1, m.V2, m.V3, m.CL1, m.CL2, m.CL3, m.ke0};
}

// Rows of --parameters: the variant's name, then its seven values exactly as the engine has them.
TEST(VelmoraSim, ParametersPrintEachVariantExactly) {
  const PatientRecord patient{50, 1.71, 70, true};
  const PatientRecord remifentanil{40, 1.75, 70, true};
  struct Case {
    Args args;
    std::vector<std::pair<std::string, VolumesAndClearances>> rows;
  };
  // The Eleveld option pair is {opioid given, venous site}. The first and third rows expect the
  // same {true, false}, which fixes the defaults as --opioid yes and --site arterial. The
  // remifentanil row passes --every 45 with --duration 60, which it does not divide, and still
  // expects the plain parameter row.
  const Case cases[] = {
      {Propofol({"--model", "eleveld", "--parameters"}),
       {{"eleveld", EleveldPropofol(patient, {true, false})}}},
      {Propofol({"--model", "eleveld", "--opioid", "no", "--site", "venous", "--parameters"}),
       {{"eleveld", EleveldPropofol(patient, {false, true})}}},
      {Propofol({"--model", "eleveld", "--site", "arterial", "--opioid", "yes", "--parameters"}),
       {{"eleveld", EleveldPropofol(patient, {true, false})}}},
      {Remifentanil({"--model", "eleveld", "--parameters", "--duration", "60", "--every", "45"}),
       {{"eleveld", EleveldRemifentanil(remifentanil)}}},
      {Propofol({"--parameters"}),
       {{"james", VariantVolumesAndClearances(DrugModel::Schnider, 0, patient)},
        {"hume", VariantVolumesAndClearances(DrugModel::Schnider, 1, patient)},
        {"janmahasatian", VariantVolumesAndClearances(DrugModel::Schnider, 2, patient)}}},
      {Propofol({"--model", "all", "--opioid", "no", "--site", "venous", "--parameters"}),
       {{"james", VariantVolumesAndClearances(DrugModel::Schnider, 0, patient)},
        {"hume", VariantVolumesAndClearances(DrugModel::Schnider, 1, patient)},
        {"janmahasatian", VariantVolumesAndClearances(DrugModel::Schnider, 2, patient)},
        {"eleveld", EleveldPropofol(patient, {false, true})}}},
      {Remifentanil({"--model", "all", "--parameters"}),
       {{"james", VariantVolumesAndClearances(DrugModel::Minto, 0, remifentanil)},
        {"hume", VariantVolumesAndClearances(DrugModel::Minto, 1, remifentanil)},
        {"janmahasatian", VariantVolumesAndClearances(DrugModel::Minto, 2, remifentanil)},
        {"eleveld", EleveldRemifentanil(remifentanil)}}},
  };
  for (const Case& c : cases) {
    const Result r = RunCommand(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), c.rows.size() + 1) << r.out;
    EXPECT_EQ(lines[0], "variant,V1,V2,V3,CL1,CL2,CL3,ke0");
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const std::string& line = lines[i + 1];
      const std::string prefix = c.rows[i].first + ",";
      // Searching from position 0 makes this a "starts with" test. The comma in the prefix ensures
      // that the whole name matches, and cutting the prefix off leaves text that Fields can parse,
      // since it expects numbers alone.
      ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
      // The doubles are compared for equality, without a tolerance, so the program has to print
      // enough digits for each value to read back as the same double. Output rounded to, say, six
      // digits would fail here.
      EXPECT_EQ(Fields(line.substr(prefix.size())), ParameterValues(c.rows[i].second)) << line;
    }
  }
}

// The published Eleveld values, to the digits they are printed with.
TEST(VelmoraSim, EleveldPropofolParametersShowThePublishedValues) {
  const Result r = RunCommand(Propofol({"--model", "eleveld", "--parameters"}));
  ASSERT_EQ(r.code, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  const std::vector<double> fields = Fields(lines[1].substr(std::string("eleveld,").size()));
  const double published[] = {6.283078, 20.17078, 137.4287, 1.551355, 1.516118, 0.6698454};
  // Each published value above is written with seven significant digits, leading zero not counted,
  // so 0.6698454 has seven like 6.283078.
  const int digits[] = {7, 7, 7, 7, 7, 7};
  ASSERT_EQ(fields.size(), 7u);
  // Stops before the seventh field: ke0 is checked by itself below, exactly and not to a number of
  // digits.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_DIGITS(fields[i], published[i], digits[i]) << "column " << i + 1;
  }
  EXPECT_EQ(fields[6], 0.146);  // ke0 at 70 kg, arterial
}

// A one-variant model writes time_s,rate,plasma,effect, each number the engine's own.
TEST(VelmoraSim, EleveldRunHasOneVariantColumns) {
  struct Case {
    Args args;
    TickInput input;
  };
  TickInput propofol;
  // {false, true} mirrors --opioid no and --site venous in the arguments below; the two must
  // change together.
  propofol.model = ModelChoice(DrugModel::EleveldPropofol, {false, true});
  propofol.patient = {50, 1.71, 70, true};
  propofol.rate = 10;
  // Scales the typed rate to one per minute: 10 becomes 10 / 60, about 0.167. Remifentanil's input
  // leaves the factor at its default.
  propofol.ratePerMinuteFactor = 1.0 / 60;
  TickInput remifentanil;
  remifentanil.model = DrugModel::EleveldRemifentanil;
  remifentanil.patient = {40, 1.75, 70, true};
  remifentanil.rate = 0.25;
  const Case cases[] = {
      {Propofol({"--model", "eleveld", "--opioid", "no", "--site", "venous", "--rate", "0=10",
                 "--duration", "60", "--every", "5"}),
       propofol},
      {Remifentanil({"--model", "eleveld", "--rate", "0=0.25", "--duration", "60", "--every", "5"}),
       remifentanil},
  };
  for (const Case& c : cases) {
    const Result r = RunCommand(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = Lines(r.out);
    // The header and 60 / 5 = 12 rows, one for each 5-second tick.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "time_s,rate,plasma,effect");
    // The run carries the concentrations from tick to tick, so each case needs a fresh one,
    // advanced once per row and in row order.
    ModelRun run;
    for (int tick = 1; tick <= 12; ++tick) {
      const TickConcentrations o = AdvanceModelRun(run, c.input);
      // A row is stamped with the end of its tick, so the first says 5 and not 0. The rate column
      // repeats the rate as typed, 10 for propofol, not the per-minute value.
      const std::vector<double> expected = {5.0 * tick, c.input.rate, o.plasma[0], o.effect[0]};
      EXPECT_EQ(Fields(lines[tick]), expected) << lines[tick];
    }
  }
}

// A bolus follows the rule of --rate: it acts at its time, at a tick's start or inside the tick;
// boluses of one time add up.
TEST(VelmoraSim, BolusActsAtItsTime) {
  struct TickBoluses {
    double atStart = 0;  // per kg
    std::vector<TickEvent> inside = {};
  };
  struct Case {
    Args boluses;
    std::vector<TickBoluses> perTick;  // of ticks 1, 2, 3
  };
  const auto in = [](int atMs, double perKg) {
    return TickEvent{atMs, TickEvent::Kind::Bolus, perKg};
  };
  const Case cases[] = {
      {{}, {{}, {}, {}}},
      {{"--bolus", "0=1"}, {{1}, {}, {}}},
      {{"--bolus", "3=1"}, {{0, {in(3000, 1)}}, {}, {}}},
      {{"--bolus", "5=1"}, {{}, {1}, {}}},
      {{"--bolus", "5.5=1"}, {{}, {0, {in(500, 1)}}, {}}},
      {{"--bolus", "7.001=1"}, {{}, {0, {in(2001, 1)}}, {}}},
      {{"--bolus", "1=1", "--bolus", "4=0.5"}, {{0, {in(1000, 1), in(4000, 0.5)}}, {}, {}}},
      {{"--bolus", "10=2", "--bolus", "0=0.5", "--bolus", "0=0.25"}, {{0.75}, {}, {2}}},
      {{"--bolus", "15=4"}, {{}, {}, {}}},
  };
  for (const std::string model : {"schnider", "eleveld"}) {
    for (const Case& c : cases) {
      Args extra = {"--model", model, "--rate", "0=6", "--duration", "15", "--every", "5"};
      extra.insert(extra.end(), c.boluses.begin(), c.boluses.end());
      const Result r = RunCommand(Propofol(extra));
      ASSERT_EQ(r.code, 0) << r.err;
      const auto lines = Lines(r.out);
      ASSERT_EQ(lines.size(), 4u);
      TickInput input;
      input.model = model == "eleveld" ? DrugModel::EleveldPropofol : DrugModel::Schnider;
      input.patient = {50, 1.71, 70, true};
      input.rate = 6;
      input.ratePerMinuteFactor = 1.0 / 60;
      ModelRun run;
      for (std::size_t tick = 0; tick < 3; ++tick) {
        input.bolusPerKg = c.perTick[tick].atStart;
        input.events = c.perTick[tick].inside;
        const TickConcentrations o = AdvanceModelRun(run, input);
        const std::vector<double> fields = Fields(lines[tick + 1]);
        ASSERT_EQ(fields.size(), 2 + 2 * o.variantCount) << lines[tick + 1];
        for (std::size_t v = 0; v < o.variantCount; ++v) {
          EXPECT_EQ(fields[2 + 2 * v], o.plasma[v]) << model << ": " << lines[tick + 1];
          EXPECT_EQ(fields[3 + 2 * v], o.effect[v]) << model << ": " << lines[tick + 1];
        }
      }
    }
  }
}

// With one variant the wake-up time is one column too; the stopped system is Eleveld's, with
// the options given.
TEST(VelmoraSim, EleveldWakeColumnIsTheModelsOwn) {
  const Result r = RunCommand(Propofol({"--model", "eleveld", "--site", "venous", "--rate", "0=10",
                                        "--duration", "600", "--every", "600", "--wake", "1"}));
  ASSERT_EQ(r.code, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "time_s,rate,plasma,effect,wake_s");
  // The opioid flag is true because the command leaves --opioid at its default; the venous flag
  // comes from --site venous.
  const ModelChoice model(DrugModel::EleveldPropofol, {true, true});
  const PatientRecord patient{50, 1.71, 70, true};
  TickInput input;
  input.model = model;
  input.patient = patient;
  input.rate = 10;
  input.ratePerMinuteFactor = 1.0 / 60;
  ModelRun run;
  // 600 s in 5 s ticks is 120 steps. The run must be brought to its end first, since the wake-up
  // time is computed from the state it has reached, the one behind the single row at 600 s.
  for (int tick = 0; tick < 120; ++tick) AdvanceModelRun(run, input);
  const auto minutes = WakeUpMinutes(run, WashoutsFor(run, model, patient), 1);
  ASSERT_EQ(minutes.size(), 1u);
  // Asserted rather than expected because the value is dereferenced below; a variant without a
  // wake-up time holds no value.
  ASSERT_TRUE(minutes[0].has_value());
  const std::vector<double> fields = Fields(lines[1]);
  ASSERT_EQ(fields.size(), 5u);
  // The column holds whole seconds, rounded up: 2.01 minutes is 120.6 s and would print as 121.
  EXPECT_EQ(fields[4], std::ceil(*minutes[0] * 60));
}

}  // namespace
}  // namespace velmora::sim
