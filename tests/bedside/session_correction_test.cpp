// Marks and late corrections in the session: a rate or bolus moved back, changed or added gives
// the figures and rows of a run that had it so from the first, Undo gives back those of the
// entry as made, the record keeps both, and a move meets its limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bedside/bedside_session.h"
#include "engine/drug_kinetics.h"

namespace velmora {
namespace {

// Drives a BedsideSession through Bedside, which turns seconds into clock times and folds the
// changes given to Keep into record lines, rows and the last tick. Most tests run two sessions
// side by side and compare those figures bit for bit, or join the lines and read them back as a
// CaseRecord. Two time scales meet here: session calls take clock milliseconds from At, while
// corrections and recorded events count milliseconds from Start, so mixing them shifts a time by
// kStartMs.
constexpr std::int64_t kStartMs = 5'000'321;
const PatientRecord kPatient{40, 1.75, 70, true};

std::int64_t At(double seconds) {
  return kStartMs + std::llround(seconds * 1000);
}

SessionSetup SetupFor(Drug drug) {
  const DrugKinetics& kinetics = KineticsOf(drug);
  SessionSetup setup;
  setup.drug = drug;
  setup.model = kinetics.defaultModel;
  setup.ratePerMinuteFactor = kinetics.ratePerMinuteFactor;
  // front() needs the drug to have at least one other model.
  setup.second = ModelChoice(kinetics.otherModels.front());
  setup.record.program = "test";
  setup.record.drug = std::string(kinetics.name);
  setup.record.rateUnit = std::string(kinetics.rateUnit);
  setup.record.doseUnit = std::string(kinetics.doseUnit);
  return setup;
}

bool SameBits(const TickConcentrations& a, const TickConcentrations& b) {
  // Equal counts come first, as the loop reads both sides by one index and looks at no entry past
  // variantCount.
  if (a.variantCount != b.variantCount) return false;
  for (std::size_t v = 0; v < a.variantCount; ++v) {
    // Bit patterns are stricter than ==: 0.0 and -0.0 differ here, and a NaN equals only one with
    // the same bits.
    if (std::bit_cast<std::uint64_t>(a.plasma[v]) != std::bit_cast<std::uint64_t>(b.plasma[v]) ||
        std::bit_cast<std::uint64_t>(a.effect[v]) != std::bit_cast<std::uint64_t>(b.effect[v])) {
      return false;
    }
  }
  return true;
}

// Only the tick's index, rate and both models' figures and the bolus since the last row are
// compared; a difference elsewhere in a row goes unnoticed.
bool SameRows(const std::vector<SessionRow>& a, const std::vector<SessionRow>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].tick.index != b[i].tick.index || a[i].bolusSinceRow != b[i].bolusSinceRow ||
        a[i].tick.rate != b[i].tick.rate ||
        !SameBits(a[i].tick.concentrations, b[i].tick.concentrations) ||
        !SameBits(a[i].tick.second, b[i].tick.second)) {
      return false;
    }
  }
  return true;
}

CaseRecord Read(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  std::istringstream in(text);
  CaseRecordReading reading = ReadCaseRecord(in);
  // ASSERT cannot be used in a function that returns a value, so a failed reading is reported here
  // and the caller goes on with an empty record. Callers that index into the events check their
  // number first.
  EXPECT_TRUE(reading.record) << reading.errorLine << ": " << reading.error;
  return reading.record.value_or(CaseRecord{});
}

// A session with a data file, started at a low rate, keeping what it hands out.
struct Bedside {
  explicit Bedside(Drug drug) : session(SetupFor(drug)) {
    session.ConfirmPatient(kPatient);
    session.SetDataFileOpen(true);
    // Confirmed 2 s before Start, so the run has a rate from its first tick. It lies below
    // HighRate for both drugs, which makes a later entry of HighRate a real change.
    session.ConfirmRate(At(-2), drug == Drug::Propofol ? 6 : 0.1);
    RecordStart start;
    start.dataFile = "/data/case.csv";
    Keep(session.Start(kStartMs, start));
  }
  // Folds a change into what is kept and hands it back for the test to look at. Lines are only
  // ever added to, as the record is; rows can be replaced.
  SessionChange Keep(SessionChange change) {
    lines.insert(lines.end(), change.recordLines.begin(), change.recordLines.end());
    // A replayed change brings its rows again from Start, so the old ones must go before the new
    // are added, or each would stand twice.
    if (change.replayed) rows.clear();
    rows.insert(rows.end(), change.rows.begin(), change.rows.end());
    // A change without ticks, such as a mark, leaves the last figures standing.
    if (!change.ticks.empty()) last = change.ticks.back();
    return change;
  }
  void TickTo(double seconds) { Keep(session.Tick(At(seconds))); }
  void Give(CaseEventKind kind, double seconds, double value) {
    // The run is brought up to the entry's time first, so the entry meets the state of that
    // moment.
    TickTo(seconds);
    Keep(kind == CaseEventKind::Rate ? session.ConfirmRate(At(seconds), value)
                                     : session.GiveBolus(At(seconds), value));
  }
  // The index in the record's events of its last entry of `kind`.
  std::size_t LastEntry(CaseEventKind kind) const {
    // Also the answer when there is no such entry, so ask only for a kind that was given.
    // Corrections have a kind of their own, so a corrected rate or bolus is still found at its
    // first index.
    std::size_t found = 0;
    for (std::size_t i = 0; i < session.events().size(); ++i) {
      if (session.events()[i].kind == kind) found = i;
    }
    return found;
  }

  BedsideSession session;
  // Without line ends; Read adds them.
  std::vector<std::string> lines;
  std::vector<SessionRow> rows;
  BedsideTick last;
};

double HighRate(Drug drug) {
  return drug == Drug::Propofol ? 12 : 0.3;
}
double Dose(Drug drug) {
  return drug == Drug::Propofol ? 35 : 40;
}

struct CorrectionCase {
  const char* name;
  CaseEventKind kind;
  std::optional<double> enteredAtS;  // none: it was missed
  // Seconds from Start, as the correction states it: 180 for an entry made at 300 moves it back
  // 120 s.
  double actedAtS;
  double valueFactor;  // of the value entered
};

class Correction : public ::testing::TestWithParam<Drug> {};

// Entered at 300 s, corrected at 400 s; the run that had it right from the first is the measure.
TEST_P(Correction, CorrectedRunIsTheRunThatHadItSoFromTheFirst) {
  const Drug drug = GetParam();
  // Ticks last 5 s, so 250.5 and 362.25 s fall inside a tick and the other times on a tick's
  // start. The factor 0.5 takes propofol's 12 back to the starting 6, and remifentanil's 0.3 to
  // 0.15.
  const CorrectionCase cases[] = {
      {"rate moved 2 minutes back", CaseEventKind::Rate, 300, 180, 1},
      {"rate changed in value", CaseEventKind::Rate, 300, 300, 0.5},
      {"rate moved and changed", CaseEventKind::Rate, 300, 250.5, 1.25},
      {"bolus moved 2 minutes back", CaseEventKind::Bolus, 300, 180, 1},
      {"bolus changed in value", CaseEventKind::Bolus, 300, 300, 2},
      {"rate added where it was missed", CaseEventKind::Rate, std::nullopt, 200, 1},
      {"bolus added where it was missed", CaseEventKind::Bolus, std::nullopt, 362.25, 1},
  };
  for (const CorrectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const double entered = c.kind == CaseEventKind::Rate ? HighRate(drug) : Dose(drug);
    Bedside late(drug);
    if (c.enteredAtS) late.Give(c.kind, *c.enteredAtS, entered);
    late.TickTo(400);
    // With no entry named, the correction adds one that was missed.
    EntryCorrection correction{.entry = std::nullopt,
                               .kind = c.kind,
                               .atMs = std::llround(c.actedAtS * 1000),
                               .value = entered * c.valueFactor};
    if (c.enteredAtS) correction.entry = late.LastEntry(c.kind);
    // A value here means a refusal, so an empty result lets the correction through.
    ASSERT_FALSE(late.session.CheckCorrection(At(400.2), correction));
    // At 400.2 s the 80th tick has ended and the next ends at 405 s, so the replay must stop at
    // the tick where the other run stands.
    const SessionChange corrected = late.Keep(late.session.Correct(At(400.2), correction));
    EXPECT_TRUE(corrected.replayed);

    Bedside right(drug);
    right.Give(c.kind, c.actedAtS, entered * c.valueFactor);
    right.TickTo(400);
    EXPECT_EQ(late.session.run().ticksDone(), right.session.run().ticksDone());
    EXPECT_TRUE(SameBits(late.last.concentrations, right.last.concentrations));
    EXPECT_TRUE(SameBits(late.last.second, right.last.second));
    EXPECT_TRUE(SameRows(late.rows, right.rows)) << "every row from Start, for the file";
    EXPECT_EQ(late.session.run().confirmedRate(), right.session.run().confirmedRate());
    // Another 100 s shows that the state the run goes on from was replaced too, not just the
    // figures already handed out.
    late.TickTo(500);
    right.TickTo(500);
    EXPECT_TRUE(SameBits(late.last.concentrations, right.last.concentrations)) << "and after";
    EXPECT_TRUE(SameRows(late.rows, right.rows));
    EXPECT_EQ(late.session.bolusLine().atMs, right.session.bolusLine().atMs);
  }
}

// The record keeps the entry as made and the correction beside it, at the time it was made, and
// no row twice.
TEST_P(Correction, RecordKeepsTheEntryAndItsCorrection) {
  Bedside late(GetParam());
  late.Give(CaseEventKind::Rate, 300, HighRate(GetParam()));
  late.TickTo(400);
  const std::size_t entry = late.LastEntry(CaseEventKind::Rate);
  late.Keep(late.session.Correct(
      At(400.2), {.entry = entry, .kind = CaseEventKind::Rate, .atMs = 180000, .value = 4}));
  const CaseRecord record = Read(late.lines);
  // Must hold before `entry`, an index into the session's events, can be used on the record read
  // back.
  ASSERT_EQ(record.events.size(), late.session.events().size());
  EXPECT_EQ(record.events[entry].ms, 300000) << "the first entry stays";
  EXPECT_EQ(record.events[entry].value, HighRate(GetParam()));
  const CaseEvent& correction = record.events.back();
  EXPECT_EQ(correction.kind, CaseEventKind::Correction);
  EXPECT_EQ(correction.ms, 400200) << "when it was made";
  EXPECT_EQ(correction.line, LineOfEvent(entry));
  EXPECT_EQ(correction.atMs, 180000);
  EXPECT_EQ(correction.value, 4);
  // The replay hands out the row at 60 s a second time, but it must not be written to the record
  // again.
  int rowsAt60 = 0;
  for (const CaseEvent& e : record.events)
    rowsAt60 += e.kind == CaseEventKind::Row && e.ms == 60000;
  EXPECT_EQ(rowsAt60, 1);
  const std::vector<CaseEvent> acted = EventsAsCorrected(record.events);
  EXPECT_TRUE(std::any_of(acted.begin(), acted.end(), [](const CaseEvent& e) {
    return e.kind == CaseEventKind::Rate && e.ms == 180000 && e.value == 4;
  }));
}

// Undo takes the last correction back, then the one before it: the figures are those of the
// entries as first made.
TEST_P(Correction, UndoTakesTheLastCorrectionBack) {
  const Drug drug = GetParam();
  Bedside late(drug);
  late.Give(CaseEventKind::Rate, 300, HighRate(drug));
  late.Give(CaseEventKind::Bolus, 320, Dose(drug));
  late.TickTo(400);
  Bedside asMade(drug);
  asMade.Give(CaseEventKind::Rate, 300, HighRate(drug));
  asMade.Give(CaseEventKind::Bolus, 320, Dose(drug));
  asMade.TickTo(400);
  EXPECT_FALSE(late.session.canUndoCorrection());
  EXPECT_FALSE(late.session.UndoCorrection(At(400)).replayed) << "nothing to undo";

  const std::size_t rate = late.LastEntry(CaseEventKind::Rate);
  late.Keep(late.session.Correct(At(401), {rate, CaseEventKind::Rate, 200000, HighRate(drug)}));
  // The calls from 401 to 404 s all come before the tick that ends at 405 s, so the figures
  // compared below belong to the same tick, the one ending at 400 s.
  const BedsideTick once = late.last;
  // The bolus can go to 250 s because the rate listed before it now acts at 200 s; with the rate
  // still at 300 s, this move would pass it.
  late.Keep(late.session.Correct(
      At(402), {late.LastEntry(CaseEventKind::Bolus), CaseEventKind::Bolus, 250000, Dose(drug)}));
  late.Keep(late.session.UndoCorrection(At(403)));
  EXPECT_TRUE(SameBits(late.last.concentrations, once.concentrations)) << "the bolus's undone";
  late.Keep(late.session.UndoCorrection(At(404)));
  EXPECT_FALSE(late.session.canUndoCorrection());
  EXPECT_TRUE(SameBits(late.last.concentrations, asMade.last.concentrations));
  EXPECT_TRUE(SameRows(late.rows, asMade.rows));
  const CaseRecord record = Read(late.lines);  // the undos read back
  EXPECT_EQ(record.events.back().kind, CaseEventKind::Undo);
  // The two corrections and two undos are events in the record, but must leave nothing behind once
  // applied.
  EXPECT_EQ(EventsAsCorrected(record.events).size(),
            EventsAsCorrected(asMade.session.events()).size());
}

// A move goes back 60 minutes at most, never before Start nor before the event listed before
// it, and never later; one added stays within 60 minutes of now; the value meets the limits.
TEST_P(Correction, MoveMeetsItsLimits) {
  const Drug drug = GetParam();
  Bedside run(drug);
  run.Give(CaseEventKind::Rate, 600, HighRate(drug));
  run.Keep(run.session.Mark(At(3000), "Incision"));
  run.Give(CaseEventKind::Bolus, 3700, Dose(drug));
  run.Give(CaseEventKind::Rate, 4000, HighRate(drug) / 2);
  run.TickTo(4100);
  // Given by index, as LastEntry would find a later rate.
  const std::size_t first = 1;  // the rate at Start
  const std::size_t bolus = run.LastEntry(CaseEventKind::Bolus);
  const std::size_t rate = run.LastEntry(CaseEventKind::Rate);
  const double dose = Dose(drug);
  struct Limit {
    const char* name;
    EntryCorrection correction;
    bool refused;
  };
  // Limits are tried on both sides of the edge. The rate entered at 4,000,000 ms may move to the
  // bolus at 3,700,000 but not 1 ms before it; 60 minutes back is 400,000, which is already past
  // that bolus. For an added entry the clock stands at 4,100,000, so 500,000 is allowed, while
  // 499,999 and 4,100,001 are not. Entries 0 and 2 are used again by index below, so keep their
  // places.
  const Limit limits[] = {
      {"60 minutes back", {rate, CaseEventKind::Rate, 4000000 - 3600000, 1}, true},
      {"before the bolus before it", {rate, CaseEventKind::Rate, 3699999, 1}, true},
      {"at the bolus before it", {rate, CaseEventKind::Rate, 3700000, 1}, false},
      {"bolus before the mark before it", {bolus, CaseEventKind::Bolus, 2999999, dose}, true},
      {"bolus at the mark", {bolus, CaseEventKind::Bolus, 3000000, dose}, false},
      {"later than entered", {bolus, CaseEventKind::Bolus, 3700001, dose}, true},
      {"the rate at Start in value", {first, CaseEventKind::Rate, 0, 1}, false},
      {"before Start", {first, CaseEventKind::Rate, -1, 1}, true},
      {"a mark", {bolus - 1, CaseEventKind::Rate, 3000000, 1}, true},
      {"a row", {run.LastEntry(CaseEventKind::Row), CaseEventKind::Rate, 60000, 1}, true},
      {"a rate above the hard limit", {rate, CaseEventKind::Rate, 4000000, 1e6}, true},
      {"a negative rate", {rate, CaseEventKind::Rate, 4000000, -1}, true},
      {"a bolus of 0", {bolus, CaseEventKind::Bolus, 3700000, 0}, true},
      {"added 60 minutes back",
       {std::nullopt, CaseEventKind::Bolus, 4100000 - 3600000, dose},
       false},
      {"added further back", {std::nullopt, CaseEventKind::Bolus, 4100000 - 3600001, dose}, true},
      {"added after now", {std::nullopt, CaseEventKind::Rate, 4100001, 1}, true},
  };
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.name);
    EXPECT_EQ(run.session.CheckCorrection(At(4100), limit.correction).has_value(), limit.refused);
  }
  const std::size_t before = run.session.events().size();
  EXPECT_FALSE(run.session.Correct(At(4100), limits[0].correction).replayed);
  EXPECT_EQ(run.session.events().size(), before) << "a refused correction is not recorded";
  run.Keep(run.session.Abort(At(4101)));
  // This same correction was allowed at 4100 s, so only the end of the run can refuse it.
  EXPECT_TRUE(run.session.CheckCorrection(At(4102), limits[2].correction)) << "after the run";
}

// A run its program left after a correction is taken up on the corrected record, and a
// correction made after that names its entry by the same line.
TEST_P(Correction, ResumedRunGoesOnFromTheCorrectedRecord) {
  const Drug drug = GetParam();
  Bedside late(drug);
  late.Give(CaseEventKind::Rate, 300, HighRate(drug));
  late.TickTo(400);
  const std::size_t entry = late.LastEntry(CaseEventKind::Rate);
  late.Keep(late.session.Correct(At(400.2), {entry, CaseEventKind::Rate, 180000, 4}));
  late.TickTo(420);

  // Gets no patient, rate or Start of its own; these must come from the record.
  BedsideSession resumed(SetupFor(drug));
  // A clock unrelated to the first one. The run is 420,000 ms old at this moment, so nowMs + 5000
  // is 425 s into it, the same moment as At(425) in the first session.
  const std::int64_t nowMs = 90'000'000;
  const SessionChange picked = resumed.Resume(Read(late.lines), nowMs, 420'000);
  ASSERT_FALSE(picked.ticks.empty());
  EXPECT_TRUE(SameBits(picked.ticks.back().concentrations, late.last.concentrations));
  EXPECT_TRUE(SameRows(picked.rows, late.rows));
  EXPECT_TRUE(resumed.canUndoCorrection());
  // Corrects the same entry a second time, from 180 s to 170 s. The index taken before the resume
  // is used for both sessions, so the resumed one must number its events alike.
  const auto again = [&](BedsideSession& s, std::int64_t now) {
    return s.Correct(now, {entry, CaseEventKind::Rate, 170000, 5});
  };
  const SessionChange there = late.Keep(again(late.session, At(425)));
  const SessionChange here = again(resumed, nowMs + 5000);
  ASSERT_TRUE(here.replayed);
  EXPECT_EQ(here.recordLines, there.recordLines);
  EXPECT_TRUE(SameBits(here.ticks.back().concentrations, there.ticks.back().concentrations));
}

// A mark is recorded at its time with its text, and only during a run.
TEST_P(Correction, MarksAreRecordedWithTheirText) {
  BedsideSession idle(SetupFor(GetParam()));
  EXPECT_TRUE(idle.Mark(At(1), "Induction").recordLines.empty());
  Bedside run(GetParam());
  run.TickTo(10);
  // Falls between the tick ends at 10 and 15 s, so a time rounded to a tick would show.
  run.Keep(run.session.Mark(At(12.5), "Induction"));
  // The comma and the quote marks must survive being written to a record line and read back.
  run.Keep(run.session.Mark(At(20), "Pupils, \"equal\""));
  const CaseRecord record = Read(run.lines);
  // With fewer than two events, size() - 2 would wrap round to a huge index.
  ASSERT_GE(record.events.size(), 2u);
  EXPECT_EQ(record.events[record.events.size() - 2].ms, 12500);
  EXPECT_EQ(record.events[record.events.size() - 2].text, "Induction");
  EXPECT_EQ(record.events.back().text, "Pupils, \"equal\"");
}

INSTANTIATE_TEST_SUITE_P(BothDrugs, Correction,
                         ::testing::Values(Drug::Propofol, Drug::Remifentanil),
                         [](const auto& info) {
                           // Test names must be unique within the suite, so a third drug would
                           // need a name of its own here, and its own values in HighRate, Dose and
                           // the starting rate, which treat any drug but propofol as remifentanil.
                           return info.param == Drug::Propofol ? "Propofol" : "Remifentanil";
                         });

}  // namespace
}  // namespace velmora
