#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "apps/sim.h"
#include "engine/projection.h"
#include "tests/apps/run_sim.h"

namespace velmora::sim {
namespace {

using testing::Args;
using testing::Result;
using testing::RunCommand;

Args Patient(const char* drug, Args extra) {
  return testing::PatientArgs(drug, std::move(extra));
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // getline reports no part after a closing separator, so "a,b," would give two parts. The empty
  // third one is added here; without it a row whose last wake-up field is empty would come out a
  // field short.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

TEST(VelmoraSimWake, BadLevelIsABadArgument) {
  const Args tail = {"--duration", "60"};
  const struct {
    Args wake;
    std::string message;
  } cases[] = {
      {{"--wake", "0"}, "--wake: '0' must be greater than 0"},
      {{"--wake", "-1"}, "--wake: '-1' must be greater than 0"},
      {{"--wake", "1,5"}, "--wake: '1,5' is not a number"},
      {{"--wake", "1e999"}, "--wake: '1e999' is beyond the range of a double"},
      {{"--wake", "1", "--wake", "2"}, "--wake: At Most 1 required but received 2"},
      {{"--wake"}, "--wake: 1 required LEVEL missing"},
  };
  for (const auto& c : cases) {
    Args args = Patient("remifentanil", tail);
    args.insert(args.end(), c.wake.begin(), c.wake.end());
    const Result r = RunCommand(args);
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << "expected " << c.message << "\nin " << r.err;
  }
}

// Each row's wake-up times are those of the run's state at that row, rounded up to seconds:
// 0 while the effect site is still below the level, empty when it stays above for a day.
TEST(VelmoraSimWake, ColumnsFollowTheRunRowByRow) {
  struct Case {
    Drug drug;
    double rate;
    double level;
    int every;
    bool someZero, someEmpty;
  };
  const Case cases[] = {
      {Drug::Remifentanil, 0.25, 1.0, 60, true, false},  // below at first
      {Drug::Propofol, 10, 0.01, 300, false, true},      // then beyond a day
  };
  for (const Case& c : cases) {
    const DrugKinetics& drug = KineticsOf(c.drug);
    const std::string drugName(drug.name);
    SCOPED_TRACE(drugName);
    // Streams write six significant digits by default. A rate or level needing more would reach
    // the command rounded, while the reference run below uses the full value.
    std::ostringstream rate, level;
    rate << "0=" << c.rate;
    level << c.level;
    const int rows = 12;
    const Result r = RunCommand(Patient(
        drugName.c_str(), {"--rate", rate.str(), "--duration", std::to_string(rows * c.every),
                           "--every", std::to_string(c.every), "--wake", level.str()}));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = Split(r.out, '\n');
    ASSERT_EQ(lines.size(), 14u);  // the last one empty after the final line end
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(lines[0],
              "time_s,rate,james_plasma,james_effect,hume_plasma,hume_effect,"
              "janmahasatian_plasma,janmahasatian_effect,james_wake_s,hume_wake_s,"
              "janmahasatian_wake_s");

    // Has to describe the patient that PatientArgs puts on the command line, since the expected
    // times are computed from this record.
    const PatientRecord patient{40, 1.75, 70, true};
    ModelRun run;
    const auto washouts = WashoutsFor(run, drug.defaultModel, patient);
    bool sawZero = false, sawEmpty = false, sawTime = false;
    for (int row = 1; row <= rows; ++row) {
      // One row covers every / 5 ticks: 12 for 60 s, 60 for 300 s. The run carries on from row to
      // row.
      for (int tick = 0; tick < c.every / 5; ++tick)
        AdvanceModelRun(run, drug.defaultModel, patient, c.rate, drug.ratePerMinuteFactor);
      const auto fields = Split(lines[row], ',');
      ASSERT_EQ(fields.size(), 11u) << lines[row];
      const auto minutes = WakeUpMinutes(run, washouts, c.level);
      for (std::size_t v = 0; v < 3; ++v) {
        // The wake-up columns follow the first eight: time, rate and three pairs of plasma and
        // effect.
        const std::string& field = fields[8 + v];
        SCOPED_TRACE(lines[row]);
        if (!minutes[v]) {
          EXPECT_EQ(field, "");
          sawEmpty = true;
          // An empty field has to be left here, as std::stod throws on empty text.
          continue;
        }
        const double seconds = std::stod(field);
        EXPECT_EQ(seconds, std::floor(seconds));
        // Together with the next check this allows only the exact time rounded up: for 120.6 s,
        // 121 passes, 120 is too small, and 122 fails because 121 is not below 120.6.
        EXPECT_GE(seconds, *minutes[v] * 60);
        EXPECT_LT(seconds - 1, *minutes[v] * 60);
        (seconds == 0 ? sawZero : sawTime) = true;
      }
    }
    // The flags make sure that the rows really reached the branches above, so the test cannot pass
    // on one kind of field alone.
    EXPECT_TRUE(sawTime);
    EXPECT_EQ(sawZero, c.someZero);
    EXPECT_EQ(sawEmpty, c.someEmpty);
  }
}

}  // namespace
}  // namespace velmora::sim
