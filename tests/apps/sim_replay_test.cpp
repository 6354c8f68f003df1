// velmora-sim --replay: a case record's events, its columns as --model all gives them, and the
// records and calls it refuses. Its data file is checked against the window's own
// (tests/window/case_record_log_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bedside/case_record.h"
#include "tests/apps/run_sim.h"

namespace velmora::sim::testing {
namespace {

// The patient has to stay in step with the options spelled out in ColumnsAreThoseOfModelAll
// (female, 50 years, 1.8 m, 80 kg), since that test compares the two runs' output as text.
CaseHeader Header() {
  CaseHeader h;
  h.program = "remivelmora";
  h.programVersion = "1.0.0";
  h.drug = "remifentanil";
  h.model = "minto";
  h.rateUnit = "mcg/kg/min";
  h.doseUnit = "mcg";
  h.patient = {.ageYears = 50, .heightMetres = 1.8, .weightKg = 80, .isMale = false};
  h.timeZone = "UTC";
  h.date = "2027-01-02";
  return h;
}

// One entry per record line, in file order rather than time order: the row of 60000 ms stands
// after the rate of 62517 ms. The tests pick entries by index, so an entry put in or taken out
// here moves both the indices and the line numbers they expect.
std::vector<CaseEvent> Events() {
  return {{0, CaseEventKind::Start, 0, ""},
          {0, CaseEventKind::Rate, 0.25, "mcg/kg/min"},
          {7, CaseEventKind::Bolus, 40, "mcg"},
          {30000, CaseEventKind::Row, 0, ""},
          {62517, CaseEventKind::Rate, 0.1, "mcg/kg/min"},
          {60000, CaseEventKind::Row, 0, ""},
          {90000, CaseEventKind::Row, 0, ""},
          {93004, CaseEventKind::Abort, 0, ""}};
}

std::string RecordText(const CaseHeader& header, const std::vector<CaseEvent>& events) {
  std::string text = HeaderLine(header) + "\r\n";
  for (const CaseEvent& e : events) text += EventLine(e) + "\r\n";
  return text;
}

class SimReplay : public ::testing::Test {
 protected:
  ~SimReplay() override { std::remove(path_.c_str()); }
  // There is one file per fixture, and each call replaces what the call before wrote. A test with
  // two records must therefore have run the first before it writes the second.
  const std::string& write(const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the path is handed to the command. Binary mode keeps the "\r\n" ends as they were
    // built.
    std::ofstream(path_, std::ios::binary) << text;
    return path_;
  }

 private:
  // Of this process: ctest runs the binary under valgrind beside itself.
  std::string path_ = ::testing::TempDir() + std::to_string(getpid()) + "-sim_replay_test.velmora";
};

TEST_F(SimReplay, EventsAtTheirMillisecond) {
  // Start, rates, bolus and abort are listed, while the three Row entries are not. The times are
  // milliseconds shown as seconds with three decimals, so 62517 becomes 62.517.
  const Result r = RunCommand({"--replay", write(RecordText(Header(), Events())), "--events"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "time_s,event,value\n"
            "0.000,start,\n"
            "0.000,rate,0.25\n"
            "0.007,bolus,40\n"
            "62.517,rate,0.1\n"
            "93.004,abort,\n");
}

// The columns of --model all at the record's times, up to the last tick it reached.
TEST_F(SimReplay, ColumnsAreThoseOfModelAll) {
  const std::string record = write(RecordText(Header(), Events()));
  for (const char* every : {"30", "5"}) {
    SCOPED_TRACE(every);
    const Result replay = RunCommand({"--replay", record, "--every", every});
    // The same case given by options. A record holds a bolus as an amount and --bolus takes it per
    // kg, so 40 mcg for 80 kg is 0.5 here. The duration is 90 because the abort at 93.004 s falls
    // inside the tick that would end at 95 s.
    const Result sim =
        RunCommand({"--drug",     "remifentanil", "--sex",    "female",    "--age",   "50",
                    "--height",   "1.8",          "--weight", "80",        "--model", "all",
                    "--rate",     "0=0.25",       "--bolus",  "0.007=0.5", "--rate",  "62.517=0.1",
                    "--duration", "90",           "--every",  every});
    ASSERT_EQ(replay.code, 0) << replay.err;
    ASSERT_EQ(sim.code, 0) << sim.err;
    // Equal outputs alone would also pass if both runs stopped early; this makes sure that the row
    // of 90 s is there, at the second rate.
    EXPECT_NE(sim.out.find("\n90,0.1,"), std::string::npos) << sim.out;
    EXPECT_EQ(replay.out, sim.out);
  }
}

TEST_F(SimReplay, RefusedRecordsNameTheirLine) {
  CaseHeader newer = Header();
  std::string newerText = RecordText(newer, Events());
  const std::string version = "\"version\":" + std::to_string(kCaseRecordVersion);
  // If the header's spelling of the version changed, find would give npos and replace would throw,
  // so the test cannot go on with an unaltered record.
  newerText.replace(newerText.find(version), version.size(), "\"version\":7");
  CaseHeader noDrug = Header();
  noDrug.drug = "ketamine";
  CaseHeader noModel = Header();
  noModel.model = "schnider";
  std::vector<CaseEvent> wrongUnit = Events();
  wrongUnit[4].unit = "ml/h";
  std::string broken = RecordText(Header(), Events());
  broken.insert(broken.find("{\"ms\":7"), "{oops\r\n");
  struct Case {
    const char* name;
    std::string text;
    // Options added after the record's path, for a record that is refused only because of what is
    // asked of it.
    std::vector<std::string> more;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"not JSON at line 4", broken, {}, ":4: "},
      {"newer version", newerText, {}, ":1: the record is of version 7, newer"},
      {"unknown drug", RecordText(noDrug, Events()), {}, ":1: no drug is called \"ketamine\""},
      {"model of another drug", RecordText(noModel, Events()), {}, ":1: no remifentanil model"},
      {"unit not the record's", RecordText(Header(), wrongUnit), {}, ":6: the unit \"ml/h\""},
      {"no data file", RecordText(Header(), Events()), {"--data-file"}, ":1: the run had no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Args args{"--replay", write(c.text)};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Result r = RunCommand(args);
    EXPECT_EQ(r.code, 2);
    // Nothing may reach the output before the refusal, not even the column heads.
    EXPECT_EQ(r.out, "");
    // The path begins with the temporary folder and the process number, so only its fixed end is
    // matched, directly followed by the line number.
    EXPECT_NE(r.err.find("sim_replay_test.velmora" + c.says), std::string::npos) << r.err;
  }
}

TEST_F(SimReplay, CallsThatDoNotGoWithIt) {
  const std::string record = write(RecordText(Header(), Events()));
  struct Case {
    Args args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"--replay", record, "--drug", "propofol"}, "--drug excludes --replay"},
      {{"--replay", record, "--duration", "30"}, "--duration excludes --replay"},
      {{"--replay", record, "--events", "--data-file"}, "--events excludes --data-file"},
      {{"--drug", "propofol", "--events"}, "--events requires --replay"},
      {{"--replay", ::testing::TempDir() + "no such record"}, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const Result r = RunCommand(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace velmora::sim::testing

namespace velmora::sim::testing {
namespace {

// A correction made at madeMs, saying that an entry of kind "of" was given at atMs with this
// value. The line is the file line of the entry it corrects, counted from 1 with the header; 0
// names none and adds an entry that was missed.
CaseEvent Corrected(std::int64_t madeMs, CaseEventKind of, std::size_t line, std::int64_t atMs,
                    double value, const char* unit) {
  CaseEvent e{.ms = madeMs, .kind = CaseEventKind::Correction, .value = value, .unit = unit};
  e.corrects = of;
  e.line = line;
  e.atMs = atMs;
  return e;
}

CaseEvent Marked(std::int64_t ms, const char* text) {
  CaseEvent e{.ms = ms, .kind = CaseEventKind::Mark, .value = 0, .unit = {}};
  e.text = text;
  return e;
}

// The rate of 62.517 s was given at 42.517 s, a bolus of 20 mcg at 80 s was missed, and a
// correction of the first bolus was taken back: the replay is that of the record as corrected.
std::vector<CaseEvent> CorrectedEvents() {
  std::vector<CaseEvent> events = Events();
  events.insert(events.begin() + 3, Marked(5000, "Induction"));
  events.insert(events.end() - 1, Marked(91000, "Pupils, \"equal\""));
  events.insert(events.end() - 1,
                Corrected(92000, CaseEventKind::Rate, 7, 42517, 0.1, "mcg/kg/min"));
  events.insert(events.end() - 1, Corrected(92100, CaseEventKind::Bolus, 0, 80000, 20, "mcg"));
  events.insert(events.end() - 1, Corrected(92200, CaseEventKind::Bolus, 4, 7, 80, "mcg"));
  events.insert(events.end() - 1, {92300, CaseEventKind::Undo, 0, ""});
  return events;
}

std::vector<CaseEvent> AsIfGivenSo() {
  // The expected record holds no correction at all: the rate's time is moved in place and the
  // missed bolus is put between the rows of 60 s and 90 s.
  std::vector<CaseEvent> events = Events();
  events[4].ms = 42517;
  events.insert(events.begin() + 6, {80000, CaseEventKind::Bolus, 20, "mcg"});
  return events;
}

TEST_F(SimReplay, CorrectionsActAndMarksAreListed) {
  const std::vector<CaseEvent> events = CorrectedEvents();
  ASSERT_EQ(events[5].kind, CaseEventKind::Rate);   // line 7
  ASSERT_EQ(events[2].kind, CaseEventKind::Bolus);  // line 4
  const Result r = RunCommand({"--replay", write(RecordText(Header(), events)), "--events"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Corrections and undos get no line of their own; their effect shows in the entries, listed by
  // corrected time. A mark's text with a comma or quotes is quoted as a CSV field, with its inner
  // quotes doubled.
  EXPECT_EQ(r.out,
            "time_s,event,value\n"
            "0.000,start,\n"
            "0.000,rate,0.25\n"
            "0.007,bolus,40\n"
            "5.000,mark,Induction\n"
            "42.517,rate,0.1\n"
            "80.000,bolus,20\n"
            "91.000,mark,\"Pupils, \"\"equal\"\"\"\n"
            "93.004,abort,\n");
}

TEST_F(SimReplay, CorrectedRecordReplaysAsIfGivenSo) {
  const std::string corrected = RecordText(Header(), CorrectedEvents());
  const std::string givenSo = RecordText(Header(), AsIfGivenSo());
  for (const char* every : {"30", "5"}) {
    SCOPED_TRACE(every);
    // The totals are compared too, so a bolus counted twice or a rate left at its old time would
    // show there as well as in the concentrations.
    const Result a =
        RunCommand({"--replay", write(corrected), "--every", every, "--totals", "--syringe", "50"});
    const Result b =
        RunCommand({"--replay", write(givenSo), "--every", every, "--totals", "--syringe", "50"});
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out.find("\n90,0.1,"), std::string::npos) << a.out;
  }
}

// A correction names an earlier rate or bolus (or one a correction added); an undo, a
// correction in force. A record of the version before marks and corrections still reads.
TEST_F(SimReplay, CorrectionsThatNameNoEntryAreRefused) {
  std::vector<CaseEvent> ofARow = Events();
  ofARow.insert(ofARow.end() - 1, Corrected(92000, CaseEventKind::Rate, 5, 0, 1, "mcg/kg/min"));
  std::vector<CaseEvent> ofLater = Events();
  ofLater.insert(ofLater.end() - 1, Corrected(92000, CaseEventKind::Rate, 11, 0, 1, "mcg/kg/min"));
  std::vector<CaseEvent> ofARateAsBolus = Events();
  ofARateAsBolus.insert(ofARateAsBolus.end() - 1,
                        Corrected(92000, CaseEventKind::Bolus, 6, 0, 1, "mcg"));
  std::vector<CaseEvent> undoAlone = Events();
  undoAlone.insert(undoAlone.end() - 1, {92000, CaseEventKind::Undo, 0, ""});
  std::vector<CaseEvent> wrongUnit = Events();
  wrongUnit.insert(wrongUnit.end() - 1, Corrected(92000, CaseEventKind::Rate, 6, 0, 1, "mg"));
  struct Case {
    const char* name;
    std::vector<CaseEvent> events;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"of a row", ofARow, ":9: \"line\" must name an earlier rate"},
      {"of a later line", ofLater, ":9: \"line\" must name an earlier entry"},
      {"of a rate as a bolus", ofARateAsBolus, ":9: \"line\" must name an earlier bolus"},
      {"undo of none", undoAlone, ":9: no correction is left to undo"},
      {"in another unit", wrongUnit, ":9: the unit \"mg\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunCommand({"--replay", write(RecordText(Header(), c.events))});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("sim_replay_test.velmora" + c.says), std::string::npos) << r.err;
  }
  std::string older = RecordText(Header(), Events());
  const std::string version = "\"version\":" + std::to_string(kCaseRecordVersion);
  // Only the version number is altered; Events holds no mark, correction or undo, so the rest is
  // what a version 2 record may contain.
  older.replace(older.find(version), version.size(), "\"version\":2");
  const Result r = RunCommand({"--replay", write(older), "--events"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("62.517,rate,0.1"), std::string::npos);
}

}  // namespace
}  // namespace velmora::sim::testing
