/*
 * Runs the simulator's command line inside the test process and checks its exit code, its CSV
 * output and its error text. Most tests go through RunCommand with a full argument list; others
 * stop after ParseSimArguments, run options altered after parsing, or call RunSim on a stream that
 * has failed. Expected figures come either from a worked case, to two decimals, or from stepping
 * the engine tick by tick beside the program. The exit codes seen here are 0 for success, 1 for
 * failed output, 2 for bad arguments and 3 for concentrations that are no longer finite.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "apps/sim.h"
#include "tests/apps/run_sim.h"
#include "tests/support/mantissa_texts.h"
#include "tests/support/scoped_locale.h"

namespace velmora::sim {
namespace {

using testing::Args;
using testing::Fields;
using testing::Lines;
using testing::Remifentanil;
using testing::Result;
using testing::RunCommand;

// Several cases give one bad option and leave out the required ones. They hold that a value's own
// fault is reported ahead of what is missing: "--age -1" alone must complain of -1, not of an
// absent --weight.
TEST(VelmoraSim, BadArgumentsNameTheArgument) {
  struct Case {
    Args args;
    std::string message;
  };
  const Args tail = {"--duration", "600"};
  const Case cases[] = {
      {{"--drug", "remifentanil", "--sex", "male", "--age", "40", "--height", "1.75", "--duration",
        "60"},
       "--weight is required"},
      {Remifentanil({}), "--duration is required"},
      {Remifentanil({"--duration", "60", "--bogus", "1"}), "unknown option '--bogus'"},
      {Remifentanil({"--duration"}), "--duration: 1 required SECONDS missing"},
      {Remifentanil({"--duration", "60", "--parameters=1"}),
       "parameters was given a disallowed flag override"},
      {Remifentanil({"--duration", "60", "-x"}), "unknown option '-x'"},
      {Remifentanil({"--duration", "60", "extra"}), "unknown option 'extra'"},
      {Remifentanil({"--duration", "60", "--age", "41"}),
       "--age: At Most 1 required but received 2"},
      {{"--drug", "ketamine", "--sex", "male"}, "--drug: ketamine not in {propofol,remifentanil}"},
      {{"--sex", "Male"}, "--sex: Male not in {male,female}"},
      {{"--age", "-1"}, "--age: '-1' must be 0 or more"},
      {{"--height", "0"}, "--height: '0' must be greater than 0"},
      {{"--height", "1,75"}, "--height: '1,75' is not a number"},
      {{"--weight", "5."}, "--weight: '5.' is not a number"},
      {{"--weight", "1e400"}, "--weight: '1e400' is beyond the range of a double"},
      {Remifentanil({"--duration", "7"}), "--duration: '7' must be a positive multiple of 5"},
      {Remifentanil({"--duration", "0"}), "--duration: '0' must be a positive multiple of 5"},
      {Remifentanil({"--duration", "12.5"}), "--duration: '12.5'"},
      {Remifentanil({"--duration", "1e30"}), "--duration: '1e30'"},
      {Remifentanil({"--duration", "60", "--every", "0"}), "--every: '0'"},
      {Remifentanil({"--duration", "60", "--rate", "5"}), "--rate: '5' must be T=R"},
      {Remifentanil({"--duration", "60", "--rate", "0=-1"}), "--rate: '-1' must be 0 or more"},
      {Remifentanil({"--duration", "60", "--rate", "-5=1"}), "--rate: '-5' must be 0 or more"},
      {Remifentanil({"--duration", "60", "--rate", "0=x"}), "--rate: 'x' is not a number"},
      {Remifentanil({"--duration", "60", "--rate", "61=1"}), "--rate: time 61 is past"},
      {Remifentanil({"--duration", "60", "--rate", "62.5004=1"}),
       "--rate: '62.5004' must be in seconds with at most three decimals"},
      {Remifentanil({"--duration", "60", "--bolus", "0.0001=1"}),
       "--bolus: '0.0001' must be in seconds with at most three decimals"},
  };
  for (const Case& c : cases) {
    const Result r = RunCommand(c.args);
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    // rfind with position 0 looks only at the start of the text, so this asks for the prefix
    // there. Together with the count of lines below, it keeps a refusal to one line that names the
    // program, with no usage text after it.
    EXPECT_EQ(r.err.rfind("velmora-sim: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << "expected " << c.message << "\nin " << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  }
}

// Each number option reads a text as the windows' edits do (number_texts_test): with no digit
// before its exponent it is no number, with one it is the number it says.
TEST(VelmoraSim, ADigitBeforeTheExponentMakesANumber) {
  // One place where a number can be typed. An option of the form T=R has two, so --rate appears
  // once with the text after "0=" and once with it before "=1".
  struct Field {
    const char* option;
    const char* before;  // the text goes between these
    const char* after;
    // Reads the parsed number back from the options. The at(0) calls throw if the parser accepted
    // the text but stored no rate or bolus, rather than reading past the end.
    double (*stored)(const SimOptions&);
  };
  const Field fields[] = {
      {"--age", "", "", [](const SimOptions& o) { return o.patient.ageYears; }},
      {"--height", "", "", [](const SimOptions& o) { return o.patient.heightMetres; }},
      {"--weight", "", "", [](const SimOptions& o) { return o.patient.weightKg; }},
      {"--rate", "0=", "", [](const SimOptions& o) { return o.rates.at(0).rate; }},
      {"--rate", "", "=1", [](const SimOptions& o) { return o.rates.at(0).atSeconds; }},
      {"--bolus", "0=", "", [](const SimOptions& o) { return o.boluses.at(0).dosePerKg; }},
  };
  for (const ::velmora::testing::MantissaText& m : ::velmora::testing::kMantissaTexts) {
    for (const Field& field : fields) {
      Args args = Remifentanil({"--duration", "10"});
      std::string given = field.before;
      given.append(m.text).append(field.after);
      // The base arguments already hold the patient's options, and a second --age is refused for
      // being given twice, so the value after the option is replaced. An option that is not there
      // yet, such as --rate, is added at the end.
      const auto patientField = std::find(args.begin(), args.end(), field.option);
      if (patientField != args.end()) {
        *(patientField + 1) = given;
      } else {
        args.insert(args.end(), {field.option, given});
      }
      SCOPED_TRACE(std::string(field.option) + " " + given);
      SimOptions options;
      std::string message;
      // Only the parser runs. A text listed as a number has to pass each field's other limits too:
      // as the time of a rate, for instance, it may not lie past the 10 s duration or have more
      // than three decimals.
      const bool read = ParseSimArguments(args, options, message);
      if (m.isNumber) {
        ASSERT_TRUE(read) << message;
        // Compared exactly, not within a tolerance: the parser must give the very double listed
        // for the text.
        EXPECT_EQ(field.stored(options), m.value);
      } else {
        EXPECT_FALSE(read);
        // The message quotes the number's text alone, without the "0=" or "=1" around it.
        const std::string said = std::string("'").append(m.text).append("' is not a number");
        EXPECT_NE(message.find(said), std::string::npos) << message;
      }
    }
  }
}

TEST(VelmoraSim, HelpAndNoArguments) {
  // The arguments lack --duration, which is otherwise required, so --help has to take effect
  // before that check. Help that was asked for goes to the output with code 0; the usage shown for
  // an empty call goes to the error stream with code 2.
  const Result help = RunCommand(Remifentanil({"--help"}));
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("usage: velmora-sim", 0), 0u);
  EXPECT_EQ(help.err, "");
  const Result none = RunCommand({});
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("usage: velmora-sim"), std::string::npos);
}

TEST(VelmoraSim, WorkedRemifentanilCase) {
  const Result r =
      RunCommand(Remifentanil({"--rate", "0=0.25", "--duration", "600", "--every", "60"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = Lines(r.out);
  // The column heads and one row a minute: 600 / 60 = 10 rows, so the row for minute n is at index
  // n.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0],
            "time_s,rate,james_plasma,james_effect,hume_plasma,hume_effect,"
            "janmahasatian_plasma,janmahasatian_effect");
  struct Row {
    int line;
    std::vector<double> shown;
  };
  const Row rows[] = {{1, {60, 0.25, 2.23, 0.62, 2.24, 0.62, 2.25, 0.62}},
                      {10, {600, 0.25, 5.25, 4.97, 5.27, 4.99, 5.28, 4.99}}};
  for (const Row& row : rows) {
    const std::vector<double> fields = Fields(lines[row.line]);
    ASSERT_EQ(fields.size(), 8u) << lines[row.line];
    for (std::size_t i = 0; i < 8; ++i) {
      // The figures are given to two decimals, so half a unit of the last one is allowed: 2.23
      // accepts about 2.225 to 2.235. Time and rate are checked in the same loop.
      EXPECT_NEAR(fields[i], row.shown[i], 0.005) << lines[row.line] << ", field " << i;
    }
  }
}

// The CSV carries every bit: each number reads back as the double the engine produced.
TEST(VelmoraSim, NumbersRoundTripExactly) {
  const Result r =
      RunCommand({"--drug", "propofol", "--sex", "female", "--age", "63", "--height", "1.62",
                  "--weight", "58.5", "--rate", "0=10", "--duration", "60", "--every", "5"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto lines = Lines(r.out);
  // The heads and 60 / 5 = 12 rows, one for each tick, so the row of a tick is at the tick's own
  // number.
  ASSERT_EQ(lines.size(), 13u);
  // The run carries its state from one tick to the next, so it is made once and advanced through
  // every tick in order; starting later or leaving one out would change all the figures after it.
  ModelRun run;
  const PatientRecord patient{63, 1.62, 58.5, false};
  const DrugKinetics& propofol = KineticsOf(Drug::Propofol);
  for (int tick = 1; tick <= 12; ++tick) {
    // The same inputs as the command above: the patient, the rate of 10 and, as no --model was
    // given, the drug's default model.
    const TickOutputs o =
        AdvanceModelRun(run, propofol.defaultModel, patient, 10, propofol.ratePerMinuteFactor);
    const std::vector<double> expected = {
        5.0 * tick,   10,           o.jamesPlasma,         o.jamesEffect,
        o.humePlasma, o.humeEffect, o.janmahasatianPlasma, o.janmahasatianEffect};
    const std::vector<double> fields = Fields(lines[tick]);
    ASSERT_EQ(fields.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Exact equality is the point here. A number printed with too few digits would still pass a
      // tolerance but would fail this.
      EXPECT_EQ(fields[i], expected[i]) << lines[tick] << ", field " << i;
    }
  }
}

TEST(VelmoraSim, CommaLocaleChangesNothing) {
  const Args args = Remifentanil({"--rate", "0=0.25", "--duration", "60", "--every", "60"});
  // Taken before the locale is switched, as the text to compare with. With a decimal comma, 0.25
  // would be written 0,25 and split into two CSV columns.
  const std::string inC = RunCommand(args).out;
  Result inGerman{};
  {
    velmora::testing::ScopedLocale german("de_DE.UTF-8");
    // A machine without this locale would run the case in its usual one and prove nothing, so the
    // test is skipped there.
    if (!german.active()) GTEST_SKIP() << "no de_DE.UTF-8";
    inGerman = RunCommand(args);
  }
  EXPECT_EQ(inGerman.code, 0) << inGerman.err;
  EXPECT_EQ(inGerman.out, inC);
  // Two equal outputs could both be wrong or empty; this checks that the figures are there, with
  // points.
  EXPECT_NE(inC.find("60,0.25,2.23"), std::string::npos) << inC;
}

// A rate confirmed at T acts from T; of two rates confirmed at the same time the later one
// counts. A row shows the rate at its time, the end of its tick.
TEST(VelmoraSim, RateTakesEffectAtItsTime) {
  struct Case {
    Args rates;
    std::vector<std::string> rateColumn;  // rate of the ticks ending at 5, 10, 15
  };
  // Rates apply to whole ticks. One given at 3 or 4.999 s already shows in the row of 5 s, while
  // one given at 5 s first shows in the row of 10 s. The order of the arguments matters only for
  // equal times: "10=2" before "0=0.5" is sorted by time, but of two rates at 0 the last one
  // counts. A rate at 15 s, the end of the run, is accepted and reaches no row.
  const Case cases[] = {
      {{}, {"0", "0", "0"}},
      {{"--rate", "0=1"}, {"1", "1", "1"}},
      {{"--rate", "3=1"}, {"1", "1", "1"}},
      {{"--rate", "5=1"}, {"0", "1", "1"}},
      {{"--rate", "5.5=1"}, {"0", "1", "1"}},
      {{"--rate", "4.999=1"}, {"1", "1", "1"}},
      {{"--rate", "10=2", "--rate", "0=0.5"}, {"0.5", "0.5", "2"}},
      {{"--rate", "0=1", "--rate", "0=3"}, {"3", "3", "3"}},
      {{"--rate", "0=1", "--rate", "15=4"}, {"1", "1", "1"}},
  };
  for (const Case& c : cases) {
    Args extra = {"--duration", "15", "--every", "5"};
    extra.insert(extra.end(), c.rates.begin(), c.rates.end());
    const Result r = RunCommand(Remifentanil(extra));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
      // The comma after the rate makes the match whole: "5,0," does not match a row that begins
      // "5,0.5,".
      const std::string prefix = std::to_string(5 * (i + 1)) + "," + c.rateColumn[i] + ",";
      EXPECT_EQ(lines[i + 1].rfind(prefix, 0), 0u) << lines[i + 1] << " expected " << prefix;
    }
  }
}

TEST(VelmoraSim, RowsFollowEvery) {
  struct Case {
    Args every;
    std::vector<std::string> times;
  };
  // Without --every the rows are 30 s apart. An interval longer than the run, 120 s of 90 s, is no
  // error and leaves the column heads alone.
  const Case cases[] = {
      {{}, {"30", "60", "90"}},
      {{"--every", "45"}, {"45", "90"}},
      {{"--every", "120"}, {}},
  };
  for (const Case& c : cases) {
    Args extra = {"--duration", "90"};
    extra.insert(extra.end(), c.every.begin(), c.every.end());
    const auto lines = Lines(RunCommand(Remifentanil(extra)).out);
    ASSERT_EQ(lines.size(), c.times.size() + 1);
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      EXPECT_EQ(lines[i + 1].substr(0, lines[i + 1].find(',')), c.times[i]);
    }
  }
}

// A rate far past the hard limit, as no argument can give it: the tick that leaves the double
// range ends the run after the rows before it.
TEST(VelmoraSim, NonFiniteConcentrationsExitThree) {
  SimOptions options = testing::Parsed(Remifentanil({"--duration", "60", "--every", "5"}));
  // The ticks ending at 5 and 10 s run without a rate and give good rows. The first tick at 1e308
  // is the one from 10 to 15 s, so the message names 15 s.
  options.rates = {{10, 1e308}};
  const Result r = testing::RunParsed(options);
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "velmora-sim: the concentrations are not finite in the tick ending at 15 s\n");
  EXPECT_EQ(Lines(r.out).size(), 3u) << "header and the two good rows";
}

TEST(VelmoraSim, FailedOutputIsNotSuccess) {
  std::ostringstream out, err;
  // With badbit set, everything written to the stream is dropped without an exception, as standard
  // streams do by default. RunSim must look at the stream's state itself to return 1 instead of 0;
  // the message goes to the other stream, which still works.
  out.setstate(std::ios::badbit);
  EXPECT_EQ(RunSim(Remifentanil({"--duration", "30"}), out, err), 1);
  EXPECT_NE(err.str().find("writing the output failed"), std::string::npos);
}

}  // namespace
}  // namespace velmora::sim
