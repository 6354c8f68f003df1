// The bedside session without a window: what each command changes, the rows and record lines
// it hands out, and a run picked up again from its record.
#include "bedside/bedside_session.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/drug_kinetics.h"

namespace velmora {
namespace {

constexpr std::int64_t kStartMs = 7'000'123;  // the monotonic clock at Start
constexpr std::int64_t kWallStartMs = 1'798'000'000'000;
const PatientRecord kMale40{40, 1.75, 70, true};

std::int64_t At(double seconds) {
  return kStartMs + std::llround(seconds * 1000);
}

SessionSetup SetupFor(Drug drug) {
  const DrugKinetics& kinetics = KineticsOf(drug);
  SessionSetup setup;
  setup.drug = drug;
  setup.model = kinetics.defaultModel;
  setup.ratePerMinuteFactor = kinetics.ratePerMinuteFactor;
  setup.second = ModelChoice(kinetics.otherModels.front());
  setup.record.program = drug == Drug::Propofol ? "propvelmora" : "remivelmora";
  setup.record.drug = std::string(kinetics.name);
  setup.record.rateUnit = std::string(kinetics.rateUnit);
  setup.record.doseUnit = std::string(kinetics.doseUnit);
  return setup;
}

RecordStart WithDataFile() {
  RecordStart start;
  start.wallStartMs = kWallStartMs;
  start.dataFile = "/data/case.csv";
  start.dataHeader = {"", "Gender,Male"};
  return start;
}

// The record a session handed out, read back as a reader of the file would.
CaseRecord Read(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  std::istringstream in(text);
  CaseRecordReading reading = ReadCaseRecord(in);
  EXPECT_TRUE(reading.record) << reading.errorLine << ": " << reading.error;
  return reading.record.value_or(CaseRecord{});
}

struct Ev {
  std::int64_t ms;
  CaseEventKind kind;
  double value;
  bool operator==(const Ev&) const = default;
};

std::vector<Ev> EventsOf(const CaseRecord& record) {
  std::vector<Ev> events;
  for (const CaseEvent& e : record.events) events.push_back({e.ms, e.kind, e.value});
  return events;
}

bool SameBits(const TickConcentrations& a, const TickConcentrations& b) {
  if (a.variantCount != b.variantCount) return false;
  for (std::size_t v = 0; v < a.variantCount; ++v) {
    if (std::bit_cast<std::uint64_t>(a.plasma[v]) != std::bit_cast<std::uint64_t>(b.plasma[v]) ||
        std::bit_cast<std::uint64_t>(a.effect[v]) != std::bit_cast<std::uint64_t>(b.effect[v])) {
      return false;
    }
  }
  return true;
}

class Session : public ::testing::TestWithParam<Drug> {
 protected:
  Session() : session(SetupFor(GetParam())) {}

  // The patient confirmed, a data file open, `rate` confirmed and Start.
  SessionChange StartWith(double rate, bool dataFile = true) {
    EXPECT_FALSE(session.ConfirmPatient(kMale40));
    session.SetDataFileOpen(dataFile);
    session.ConfirmRate(At(-3), rate);
    return Keep(session.Start(kStartMs, dataFile ? WithDataFile() : RecordStart{}));
  }
  // Every record line handed out is kept, as the file would.
  SessionChange Keep(SessionChange change) {
    lines.insert(lines.end(), change.recordLines.begin(), change.recordLines.end());
    rows.insert(rows.end(), change.rows.begin(), change.rows.end());
    return change;
  }
  SessionChange TickAt(double seconds) { return Keep(session.Tick(At(seconds))); }

  double Low() const { return GetParam() == Drug::Propofol ? 6 : 0.1; }
  double High() const { return GetParam() == Drug::Propofol ? 12.5 : 0.35; }

  BedsideSession session;
  std::vector<std::string> lines;
  std::vector<SessionRow> rows;
};

// The first line says what the record is of; Start then gives the rate and boluses before it.
TEST_P(Session, StartHandsOutTheHeaderAndWhatStartGave) {
  session.ConfirmPatient(kMale40);
  session.SetDataFileOpen(true);
  const SessionChange confirmed = session.ConfirmRate(At(-10), Low());
  EXPECT_TRUE(confirmed.recordLines.empty()) << "before Start nothing is recorded";
  EXPECT_EQ(confirmed.actsAtMs, 0) << "it acts at Start";
  const SessionChange given = session.GiveBolus(At(-5), 70);
  EXPECT_TRUE(given.recordLines.empty());
  EXPECT_TRUE(session.bolusLine().atStart);

  const CaseRecord record = Read(Keep(session.Start(kStartMs, WithDataFile())).recordLines);
  EXPECT_EQ(record.header.program, SetupFor(GetParam()).record.program);
  EXPECT_EQ(record.header.patient.weightKg, 70);
  EXPECT_TRUE(record.header.patient.isMale);
  EXPECT_EQ(record.header.wallStartMs, kWallStartMs);
  EXPECT_EQ(record.header.monotonicStartMs, kStartMs);
  EXPECT_EQ(record.header.dataFile, "/data/case.csv");
  EXPECT_EQ(record.header.dataHeader, (std::vector<std::string>{"", "Gender,Male"}));
  EXPECT_EQ(EventsOf(record), (std::vector<Ev>{{0, CaseEventKind::Start, 0},
                                               {0, CaseEventKind::Rate, Low()},
                                               {0, CaseEventKind::Bolus, 70}}));
  EXPECT_FALSE(session.bolusLine().atStart) << "given now";
}

// Each rate and bolus is recorded at the millisecond it acts; a row every sixth tick, with a
// data file only, records the tick it ends.
TEST_P(Session, EventsAndRowsAreRecordedAtTheirTime) {
  StartWith(Low());
  EXPECT_EQ(Keep(session.ConfirmRate(At(2.517), High())).actsAtMs, 2517);
  TickAt(6.518);
  EXPECT_EQ(Keep(session.GiveBolus(At(6.518), 35)).actsAtMs, 6518);
  const SessionChange ticks = TickAt(31.518);
  EXPECT_EQ(ticks.ticks.size(), 5u) << "every tick due by the clock";
  Keep(session.Abort(At(32.5)));
  EXPECT_EQ(EventsOf(Read(lines)), (std::vector<Ev>{{0, CaseEventKind::Start, 0},
                                                    {0, CaseEventKind::Rate, Low()},
                                                    {2517, CaseEventKind::Rate, High()},
                                                    {6518, CaseEventKind::Bolus, 35},
                                                    {30000, CaseEventKind::Row, 0},
                                                    {32500, CaseEventKind::Abort, 0}}));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].tick.index, 6);
  EXPECT_EQ(rows[0].bolusSinceRow, 35) << "the drug given since the row before";
  EXPECT_EQ(rows[0].tick.rate, High());
}

// The syringe's concentration is the run's: set before Start, in the header, refused during the
// run. The syringe in at Start and each new one have their lines; a rate or bolus typed in ml/h
// or ml keeps what was typed, a bolus before Start only while it is the only one.
TEST_P(Session, SyringeAndWhatWasTypedAreRecorded) {
  const double perMl = GetParam() == Drug::Propofol ? 20 : 40;
  EXPECT_FALSE(session.SetSyringeConcentration(0));
  EXPECT_FALSE(session.SetSyringeConcentration(-1));
  ASSERT_TRUE(session.SetSyringeConcentration(perMl));
  EXPECT_FALSE(session.SetSyringeVolume(0));
  ASSERT_TRUE(session.SetSyringeVolume(30));
  EXPECT_TRUE(session.NewSyringe(At(-2)).recordLines.empty()) << "the one in at Start counts";
  session.ConfirmPatient(kMale40);
  session.ConfirmRate(At(-10), Low(), TypedAs{21, "ml/h"});
  session.GiveBolus(At(-5), 40, TypedAs{2, "ml"});
  Keep(session.Start(kStartMs, RecordStart{}));
  EXPECT_FALSE(session.SetSyringeConcentration(10)) << "one a run";
  EXPECT_EQ(session.syringe().concentrationPerMl, perMl);
  ASSERT_TRUE(session.SetSyringeVolume(20));
  EXPECT_EQ(session.syringe().volumeMl, 30) << "the one in keeps its volume";
  Keep(session.NewSyringe(At(12.5)));
  Keep(session.GiveBolus(At(13), 10));

  const CaseRecord record = Read(lines);
  EXPECT_EQ(record.header.syringeConcentration, perMl);
  EXPECT_EQ(EventsOf(record), (std::vector<Ev>{{0, CaseEventKind::Start, 0},
                                               {0, CaseEventKind::Rate, Low()},
                                               {0, CaseEventKind::Bolus, 40},
                                               {0, CaseEventKind::Syringe, 30},
                                               {12500, CaseEventKind::Syringe, 20},
                                               {13000, CaseEventKind::Bolus, 10}}));
  ASSERT_EQ(record.events.size(), 6u);
  EXPECT_EQ(record.events[1].typedValue, 21);
  EXPECT_EQ(record.events[1].typedUnit, "ml/h");
  EXPECT_EQ(record.events[2].typedValue, 2);
  EXPECT_EQ(record.events[2].typedUnit, "ml");
  EXPECT_EQ(record.events[4].unit, "ml");
  EXPECT_TRUE(record.events[5].typedUnit.empty()) << "typed in the drug's unit";

  BedsideSession two(SetupFor(GetParam()));
  two.SetSyringeConcentration(perMl);
  two.ConfirmPatient(kMale40);
  two.GiveBolus(At(-5), 40, TypedAs{2, "ml"});
  two.GiveBolus(At(-4), 40, TypedAs{2, "ml"});
  const CaseRecord both = Read(two.Start(kStartMs, RecordStart{}).recordLines);
  ASSERT_EQ(both.events.size(), 4u);
  EXPECT_EQ(both.events[2].value, 80);
  EXPECT_TRUE(both.events[2].typedUnit.empty()) << "two boluses are no one typed number";
}

TEST_P(Session, WithoutADataFileNoRowIsDue) {
  StartWith(Low(), false);
  TickAt(65);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(EventsOf(Read(lines)).size(), 2u) << "Start and its rate only";
}

// What the window refuses or asks about is the session's verdict, one rule for both programs.
TEST_P(Session, RatesAndBolusesAreCheckedAgainstTheLimitsAndTheModel) {
  const EntryLimit& rate = LimitsOf(GetParam()).rate;
  const EntryLimit& bolus = LimitsOf(GetParam()).bolusPerKg;
  const struct {
    double value;
    EntryCheck rate;
  } rates[] = {
      {0, EntryCheck::Ok},
      {rate.soft, EntryCheck::Ok},
      {rate.soft * 1.01, EntryCheck::AboveSoft},
      {rate.hard, EntryCheck::AboveSoft},
      {rate.hard * 1.01, EntryCheck::AboveHard},
      {std::nan(""), EntryCheck::AboveHard},
      {HUGE_VAL, EntryCheck::AboveHard},
  };
  for (const auto& c : rates) EXPECT_EQ(session.CheckRate(c.value), c.rate) << c.value;
  ASSERT_FALSE(session.ConfirmPatient(kMale40));
  for (const auto& c : rates) EXPECT_EQ(session.CheckRate(c.value), c.rate) << c.value;
  const struct {
    double perKg;
    EntryCheck check;
  } boluses[] = {
      {1, EntryCheck::Ok},
      {bolus.soft * 1.01, EntryCheck::AboveSoft},
      {bolus.hard * 1.01, EntryCheck::AboveHard},
  };
  for (const auto& c : boluses) EXPECT_EQ(session.CheckBolus(c.perKg * 70), c.check) << c.perKg;
}

// A patient that a row cannot describe is refused and changes nothing.
TEST_P(Session, PatientIsConfirmedOnlyWhenEveryRowDescribesThem) {
  EXPECT_TRUE(session.ConfirmPatient({40, 0.3, 400, true}));
  EXPECT_FALSE(session.hasPatient());
  EXPECT_FALSE(session.ConfirmPatient(kMale40));
  EXPECT_TRUE(session.hasPatient());
  EXPECT_TRUE(session.ConfirmPatient({40, 1.75, 0, true}));
  EXPECT_EQ(session.patient().weightKg, 70) << "the confirmed one stays";
}

// Abort drops a bolus no tick has reached, and the bolus line with it; one given stays.
TEST_P(Session, AbortDropsWhatNoTickReached) {
  session.ConfirmPatient(kMale40);
  session.GiveBolus(At(-1), 70);
  Keep(session.Abort(At(0)));
  EXPECT_TRUE(lines.empty()) << "no run: nothing to record";
  EXPECT_EQ(session.bolusLine().dose, 0);

  StartWith(Low());
  TickAt(5);
  session.GiveBolus(At(6), 35);
  TickAt(10);
  session.GiveBolus(At(11), 7);
  Keep(session.Abort(At(12)));
  EXPECT_EQ(session.bolusLine().dose, 0) << "the last was not given";
  EXPECT_EQ(session.run().pendingBolusDose(), 0);
  EXPECT_TRUE(session.planEnded());
  EXPECT_FALSE(session.running());
}

// The typed rate that waits: the reminder is due from the second tick after it was typed.
TEST_P(Session, ReminderIsDueFromTheSecondTickAfterARateIsTyped) {
  StartWith(Low());
  session.RateTyped();
  EXPECT_FALSE(TickAt(5).reminderDue);
  EXPECT_TRUE(TickAt(10).reminderDue);
  EXPECT_TRUE(TickAt(15).reminderDue);
  session.ConfirmRate(At(16), High());
  EXPECT_FALSE(TickAt(20).reminderDue);
}

// A tick the model cannot compute keeps the figures, says so, and passes its bolus on.
TEST_P(Session, FailedTickIsToldAndItsBolusActsAtTheNextStart) {
  StartWith(Low());
  TickAt(5);
  session.GiveBolus(At(6), 35);
  for (VariantState& v : session.run().run().variants) v.startState[kC1] = 1.7e308;
  const SessionChange failed = TickAt(10);
  EXPECT_TRUE(failed.lastTickFailed);
  EXPECT_EQ(failed.failedTicks, 1);
  EXPECT_FALSE(failed.fault) << "a rate the model cannot take is no fault of the program";
  EXPECT_EQ(session.bolusLine().atMs, 10000) << "at the next tick's start";
}

// Picked up from its record at a later time, a run goes on exactly as the run that was never
// interrupted: the same ticks to the bit, every row from Start for the data file, and record
// lines only for what the record lacks.
TEST_P(Session, ResumedRunGoesOnAsIfNeverInterrupted) {
  StartWith(Low());
  Keep(session.ConfirmRate(At(7.3), High()));
  Keep(session.GiveBolus(At(17.6), 35));
  TickAt(45);
  Keep(session.ConfirmRate(At(47.25), Low()));
  TickAt(70);  // killed here: the record holds the row of 30 s and the row of 60 s
  const CaseRecord left = Read(lines);
  ASSERT_EQ(left.events.back().kind, CaseEventKind::Row);

  const SessionChange going = Keep(session.Tick(At(135)));

  BedsideSession resumed(SetupFor(GetParam()));
  // Picked up 135 s after Start by the wall clock, on a monotonic clock of its own.
  const std::int64_t nowMs = 42'000;
  const SessionChange picked = resumed.Resume(left, nowMs, kWallStartMs + 135'000);
  EXPECT_TRUE(resumed.running());
  EXPECT_EQ(resumed.startMs(), nowMs - 135'000);
  EXPECT_EQ(resumed.patient().weightKg, 70);
  EXPECT_EQ(resumed.run().confirmedRate(), Low());
  EXPECT_EQ(resumed.run().ticksDone(), 27);
  ASSERT_EQ(picked.ticks.size(), 27u);
  EXPECT_TRUE(SameBits(picked.ticks.back().concentrations, going.ticks.back().concentrations));
  EXPECT_TRUE(SameBits(picked.ticks.back().second, going.ticks.back().second));
  ASSERT_EQ(picked.rows.size(), 4u) << "30, 60, 90 and 120 s";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(picked.rows[i].tick.index, rows[i].tick.index);
    EXPECT_EQ(picked.rows[i].bolusSinceRow, rows[i].bolusSinceRow);
    EXPECT_TRUE(SameBits(picked.rows[i].tick.concentrations, rows[i].tick.concentrations));
  }
  std::vector<std::string> added{lines.front()};
  added.insert(added.end(), picked.recordLines.begin(), picked.recordLines.end());
  EXPECT_EQ(EventsOf(Read(added)),
            (std::vector<Ev>{{90000, CaseEventKind::Row, 0}, {120000, CaseEventKind::Row, 0}}));
  // And it goes on: the next tick is that of the run never interrupted.
  EXPECT_TRUE(SameBits(resumed.Tick(nowMs + 5000).ticks.back().concentrations,
                       session.Tick(At(140)).ticks.back().concentrations));
}

INSTANTIATE_TEST_SUITE_P(BothDrugs, Session, ::testing::Values(Drug::Propofol, Drug::Remifentanil),
                         [](const auto& info) {
                           return info.param == Drug::Propofol ? "Propofol" : "Remifentanil";
                         });

}  // namespace
}  // namespace velmora
