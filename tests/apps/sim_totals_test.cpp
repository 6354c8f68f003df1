// velmora-sim --totals: the drug given since Start and its volume on every row, against sums
// worked by hand; and --save-record, whose record --replay runs to the same rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bedside/case_record.h"
#include "tests/apps/run_sim.h"

namespace velmora::sim::testing {
namespace {

// Runs velmora-sim through RunCommand and checks exit codes, rows and error text, partly against
// figures worked by hand. Propofol and With put together a run's arguments, and TotalsOf takes the
// total columns back out of what it printed. The SimRecordFile tests save a run's record to the
// fixture's file and then replay it or read it back. There the save is asserted first, since the
// second call has nothing to read without it.
Args Propofol(Args extra) {
  return PatientArgs("propofol", std::move(extra));
}

// Takes args by value, so a case's own list stays as it is and can be run again with other
// additions.
Args With(Args args, const Args& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The last three fields of each row: dose, dose_per_kg, volume_ml.
std::vector<std::vector<double>> TotalsOf(const std::string& out) {
  std::vector<std::vector<double>> rows;
  const std::vector<std::string> lines = Lines(out);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<double> fields = Fields(lines[i]);
    rows.emplace_back(fields.end() - 3, fields.end());
  }
  return rows;
}

TEST(SimTotals, ColumnsAreTheSumsByHand) {
  struct Case {
    const char* name;
    Args args;
    std::vector<std::vector<double>> rows;  // dose, per kg, ml at each row, worked by hand
  };
  // At 30 s propofol stands at 2 + 6 x 30 / 3600 = 2.05 mg/kg; times 70 kg that is 143.5 mg, and
  // at 10 mg/ml 14.35 ml. Remifentanil at 60 s has had 0.25 mcg/kg by rate and 1 by bolus: 1.25 x
  // 70 = 87.5 mcg, or 1.75 ml of 50 mcg/ml.
  const std::vector<Case> cases = {
      // 70 kg; 6 mg/kg/hr is 0.1 mg/kg a minute; 12 from 62.517 s, inside its tick.
      {"propofol 10 mg/ml",
       Propofol({"--rate", "0=6", "--rate", "62.517=12", "--bolus", "0=2", "--bolus", "71.003=1.5",
                 "--duration", "120", "--syringe", "10"}),
       {{143.5, 2.05, 14.35},
        {147, 2.1, 14.7},
        {258.70635, 3.695805, 25.870635},  // 2 + 6 x 62.517 / 3600 + 12 x 27.483 / 3600 + 1.5
        {265.70635, 3.795805, 26.570635}}},
      // 0.25 mcg/kg/min of 50 mcg/ml for 70 kg is 21 ml/h; a bolus at a row's time is in it.
      {"remifentanil 50 mcg/ml",
       Remifentanil({"--rate", "0=0.25", "--bolus", "60=1", "--duration", "120", "--every", "60",
                     "--syringe", "50"}),
       {{87.5, 1.25, 1.75}, {105, 1.5, 2.1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result plain = RunCommand(c.args);
    const Result totals = RunCommand(With(c.args, {"--totals"}));
    ASSERT_EQ(totals.code, 0) << totals.err;
    const std::vector<std::string> plainLines = Lines(plain.out);
    const std::vector<std::string> lines = Lines(totals.out);
    ASSERT_EQ(lines.size(), plainLines.size());
    EXPECT_EQ(lines[0], plainLines[0] + ",dose,dose_per_kg,volume_ml");
    for (std::size_t i = 1; i < lines.size(); ++i) {
      // The comma must match too: without it a plain row ending in 1.2 would pass for one that now
      // ends in 1.25.
      EXPECT_EQ(lines[i].rfind(plainLines[i] + ",", 0), 0u) << lines[i];
    }
    const std::vector<std::vector<double>> rows = TotalsOf(totals.out);
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // The tolerance leaves room for rounding only. A rate change acting 1 ms late would already
      // shift the dose per kg by 6 x 0.001 / 3600 = 1.7e-6.
      for (std::size_t f = 0; f < 3; ++f) EXPECT_NEAR(rows[r][f], c.rows[r][f], 1e-9) << r;
    }
  }
}

// After the wake-up columns of both models.
TEST(SimTotals, LastAfterTheOtherColumns) {
  const Result r = RunCommand(Propofol({"--model", "all", "--rate", "0=6", "--duration", "30",
                                        "--wake", "1", "--totals", "--syringe", "20"}));
  ASSERT_EQ(r.code, 0) << r.err;
  // The newline closes the searched text, so nothing may follow volume_ml in the header.
  EXPECT_NE(r.out.find("janmahasatian_wake_s,eleveld_wake_s,dose,dose_per_kg,volume_ml\n"),
            std::string::npos)
      << r.out;
  EXPECT_NEAR(TotalsOf(r.out).at(0).at(2), 0.175, 1e-12);  // 3.5 mg in 30 s, at 20 mg/ml
}

class SimRecordFile : public ::testing::Test {
 protected:
  // The tests of this fixture share one path, so the file is removed after each and no record is
  // left for the next to find. The result is ignored: a test that saved nothing has no file to
  // delete.
  ~SimRecordFile() override { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }
  std::string text() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_ = ::testing::TempDir() + "sim_totals_test.velmora";
};

TEST_F(SimRecordFile, BadArguments) {
  const Args run = Propofol({"--rate", "0=6", "--duration", "60"});
  struct Case {
    Args args;
    int code;
    std::string says;
  };
  // Code 2 goes with arguments that are refused, 1 with a run whose arguments are fine but whose
  // record cannot be written, here because the folder does not exist.
  const std::vector<Case> cases = {
      {With(run, {"--totals"}), 2, "--totals: needs --syringe"},
      {With(run, {"--totals", "--syringe", "0"}), 2, "--syringe: '0' must be greater than 0"},
      {With(run, {"--syringe", "1 0"}), 2, "--syringe: '1 0' has a blank"},
      {With(run, {"--syringe", "ten"}), 2, "--syringe: 'ten' is not a number"},
      {With(run, {"--totals", "--syringe", "10", "--target", "0=3"}), 2, "--totals excludes"},
      {With(run, {"--save-record", path(), "--target", "0=3"}), 2, "--save-record excludes"},
      {{"--replay", path(), "--save-record", path()}, 2, "--save-record excludes --replay"},
      {With(run, {"--save-record", path(), "--parameters"}), 2,
       "--save-record: keeps the record of a run, not of --parameters"},
      {With(run, {"--save-record", ::testing::TempDir() + "no such folder/case.velmora"}), 1,
       "case.velmora: the record could not be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const Result r = RunCommand(c.args);
    EXPECT_EQ(r.code, c.code);
    // Holds for the failed write as well: no row may be printed when the record asked for could
    // not be kept.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// The run's record replays to the run's rows, bit for bit: the models it ran alone, boluses per
// kg as given (40 kg: 3.32 + 1.55 mg/kg made mg and per kg again is another double, and so is
// 0.14 at 57.6 kg), its duration past the last event, rates in the order given, and its syringe
// for --totals.
TEST_F(SimRecordFile, ReplayOfTheSavedRecordGivesTheRunsRows) {
  const auto patient = [](const char* drug, const char* weight, Args extra) {
    return With(
        {"--drug", drug, "--sex", "female", "--age", "50", "--height", "1.62", "--weight", weight},
        extra);
  };
  struct Case {
    const char* name;
    Args run;
    // The first case repeats --totals but not --syringe, as the concentration has to come from the
    // record.
    Args replay;  // besides --replay FILE
  };
  const std::vector<Case> cases = {
      {"two boluses at one time",
       patient("propofol", "40",
               {"--rate", "0=6", "--bolus", "0=3.32", "--bolus", "0=1.55", "--rate", "62.517=12",
                "--duration", "300", "--totals", "--syringe", "10"}),
       {"--totals"}},
      {"one model, boluses inside ticks",
       patient("remifentanil", "57.6",
               {"--model", "eleveld", "--rate", "0=0.25", "--bolus", "2.5=0.14", "--rate",
                "7.001=0.1", "--duration", "60", "--every", "5"}),
       {"--every", "5"}},
      {"both models, Eleveld's options",
       patient("propofol", "57.6",
               {"--model", "all", "--opioid", "no", "--site", "venous", "--rate", "0=10", "--bolus",
                "12.345=0.14", "--duration", "90", "--every", "15"}),
       {"--every", "15"}},
      {"rates out of time order, two for one time",
       patient("propofol", "57.6",
               {"--rate", "93=3", "--rate", "30=4", "--rate", "0=5", "--rate", "30=2", "--duration",
                "95"}),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, so each save has to replace the record of the case before, or the
    // replay would print another run's rows.
    const Result run = RunCommand(With(c.run, {"--save-record", path()}));
    ASSERT_EQ(run.code, 0) << run.err;
    // Saving must not change what the run prints, so the same call without --save-record is the
    // measure.
    EXPECT_EQ(run.out, RunCommand(c.run).out);
    const Result replay = RunCommand(With({"--replay", path()}, c.replay));
    ASSERT_EQ(replay.code, 0) << replay.err;
    EXPECT_EQ(replay.out, run.out);
  }
}

TEST_F(SimRecordFile, RecordHoldsWhatWasGivenAndItsEnd) {
  // The later rate is given first, and there is no --model or --totals: the events must still come
  // out by time, and the record must name the default model and keep the concentration.
  ASSERT_EQ(RunCommand(Propofol({"--rate", "62.517=12", "--rate", "0=6", "--bolus", "0=2",
                                 "--duration", "120", "--syringe", "10", "--save-record", path()}))
                .code,
            0);
  std::istringstream in(text());
  const CaseRecordReading reading = ReadCaseRecord(in);
  ASSERT_TRUE(reading.record) << reading.errorLine << ": " << reading.error;
  const CaseHeader& h = reading.record->header;
  EXPECT_EQ(h.program, "velmora-sim");
  EXPECT_EQ(h.drug, "propofol");
  EXPECT_EQ(h.model, "schnider");
  EXPECT_FALSE(h.allModels);
  EXPECT_EQ(h.patient.weightKg, 70);
  EXPECT_EQ(h.syringeConcentration, 10);
  const Result events = RunCommand({"--replay", path(), "--events"});
  EXPECT_EQ(events.out,
            "time_s,event,value\n"
            "0.000,start,\n"
            "0.000,rate,6\n"
            "0.000,bolus,2\n"
            "62.517,rate,12\n"
            "120.000,end,\n");
  // The bolus is kept per kg as typed, 2.0 mg/kg, not as the 140 mg it makes for 70 kg.
  EXPECT_NE(text().find(R"({"ms":0,"event":"bolus","value":2.0,"unit":"mg/kg"})"),
            std::string::npos);
  // Its totals at its own syringe, or at another one given.
  const Result own = RunCommand({"--replay", path(), "--totals"});
  // The row at 30 s: 143.5 mg is 14.35 ml at the recorded 10 mg/ml, and half of that at 20. If no
  // row was printed, at() throws instead of reading past the end.
  EXPECT_NEAR(TotalsOf(own.out).at(0).at(2), 14.35, 1e-12);
  const Result other = RunCommand({"--replay", path(), "--totals", "--syringe", "20"});
  EXPECT_NEAR(TotalsOf(other.out).at(0).at(2), 7.175, 1e-12);
}

TEST_F(SimRecordFile, ReplayTotalsNeedAConcentration) {
  ASSERT_EQ(
      RunCommand(Propofol({"--rate", "0=6", "--duration", "60", "--save-record", path()})).code, 0);
  const Result r = RunCommand({"--replay", path(), "--totals"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(":1: the record keeps no syringe concentration: --totals needs --syringe"),
            std::string::npos)
      << r.err;
  // The same file replays once a concentration is given, so the refusal above is about that alone
  // and not about the record.
  EXPECT_EQ(RunCommand({"--replay", path(), "--totals", "--syringe", "10"}).code, 0);
}

}  // namespace
}  // namespace velmora::sim::testing
