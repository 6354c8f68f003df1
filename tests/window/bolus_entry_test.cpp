// Bolus entry: the amounts refused, the second question for a large one, the tick a bolus
// enters and the line that says so, what the model computes with it, its field in the data
// file's rows, and Abort.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/infusion_record.h"
#include "platform/formats.h"
#include "tests/support/data_file.h"
#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"

namespace velmora::testing {
namespace {

const QString kBadBolusMessage = "Bolus - data not valid. A bolus must be >0 and numeric.";
const QString kNotComputable = " The model cannot compute this bolus.";

// A bolus as the model should have had it: the tick it entered (1 for the first) and the
// amount in mg or mcg.
struct Dose {
  std::int64_t tick;
  double amount;
  int atMs = 0;  // into the tick
};

bool SameState(const ModelRun& a, const ModelRun& b) {
  for (std::size_t v = 0; v < kMaxVariants; ++v) {
    if (std::memcmp(a.variants[v].startState.data(), b.variants[v].startState.data(),
                    sizeof(StateVector)) != 0) {
      return false;
    }
  }
  return true;
}

QStringList Fixed2(const TickConcentrations& c) {
  QStringList shown;
  for (std::size_t v = 0; v < c.variantCount; ++v) {
    shown << FormatFixed2(c.plasma[v]) << FormatFixed2(c.effect[v]);
  }
  return shown;
}

class BolusEntry : public EachProgram {
 protected:
  QString rate() const { return propofol() ? QStringLiteral("10") : QStringLiteral("0.25"); }
  QString unit() const { return profile().doseUnit; }
  QString aboveHardLimit() const { return " A bolus above 20 " + unit() + "/kg is refused."; }
  // "Bolus 140 mg (2 mg/kg) at Start"
  QString line(const char* amount, const char* perKg, const char* when) const {
    return QStringLiteral("Bolus %1 %2 (%3 %2/kg) at %4").arg(amount, unit(), perKg, when);
  }

  static void give(ProgramWindow& h, const QString& text) {
    Ui(h.form).BolusEdit->setText(text);
    Ui(h.form).BolusButton->click();
  }
  // A confirmed patient at rate(), and a bolus given after `ticks` ticks (-1: before Start).
  void giveAfterTicks(ProgramWindow& h, int ticks, const QString& text) const {
    h.confirm(Patient{});
    h.typeRate(rate());
    if (ticks >= 0) {
      h.start();
      h.tick(ticks);
    }
    give(h, text);
  }
  static void enter(ProgramWindow& h, const QString& text) {
    Ui(h.form).BolusEdit->setText(text);
    QTest::keyClick(Ui(h.form).BolusEdit, Qt::Key_Return);
  }

  // The run `model` should have made for the window's patient at `rateValue` from Start, with
  // these boluses (those of one tick summed in the order given, as the syringe adds them),
  // replayed by the engine from an empty body through as many ticks as the window computed;
  // `last` gets the last tick's concentrations.
  ModelRun expectedRun(const ProgramWindow& h, const ModelChoice& model, double rateValue,
                       const std::vector<Dose>& doses, TickConcentrations& last) const {
    const PatientRecord patient = h.form.session().patient();
    std::map<std::int64_t, double> perMoment;
    for (const Dose& d : doses) perMoment[(d.tick - 1) * kBedsideTickMs + d.atMs] += d.amount;
    InfusionRecord record(model, profile().ratePerMinuteFactor, patient);
    record.SetRate(0, rateValue);
    for (const auto& [ms, amount] : perMoment) record.AddBolusAt(ms, amount / patient.weightKg);
    record.SetTicks(std::size_t(h.form.session().run().ticksDone()));
    ModelRun run;
    Replay(run, record, 0, record.ticks(),
           [&](std::size_t, const TickInput&, const TickConcentrations& c) { last = c; });
    return run;
  }

  // The window shows, and its models hold, what the engine computes with exactly these doses,
  // in the three variants and in the Eleveld row; without them the figures would differ, so
  // the comparison means something.
  void expectModelGiven(const ProgramWindow& h, const std::vector<Dose>& doses) const {
    const BedsideRun& bedside = h.form.session().run();
    const double rateValue = bedside.confirmedRate();
    TickConcentrations last, eleveld, plain;
    EXPECT_TRUE(SameState(bedside.run(), expectedRun(h, profile().model, rateValue, doses, last)))
        << "the model's state";
    EXPECT_EQ(h.concentrations(), Fixed2(last)) << "the figures shown";
    ASSERT_TRUE(bedside.secondModel());
    EXPECT_TRUE(SameState(bedside.secondRun(),
                          expectedRun(h, *bedside.secondModel(), rateValue, doses, eleveld)))
        << "the Eleveld model's state";
    EXPECT_EQ(h.eleveld(), Fixed2(eleveld)) << "the Eleveld row shown";
    if (!doses.empty()) {
      expectedRun(h, profile().model, rateValue, {}, plain);
      EXPECT_NE(Fixed2(last), Fixed2(plain)) << "the boluses change the figures";
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Programs, BolusEntry, ::testing::ValuesIn(kBothPrograms), ProgramName);

// An amount that is no number above 0, or that the model cannot take, is refused in the
// input-error box with its tones, before the run and during it, and nothing changes: no line,
// the text stays to be mended, and no tick gets a bolus.
TEST_P(BolusEntry, RefusedAmountChangesNothing) {
  struct Case {
    const char* text;
    QString reason;
  };
  const Case cases[] = {
      {"", {}},
      {"0", {}},
      {"-5", {}},
      {"abc", {}},
      {"1,5", " The decimal separator is the point: 7.5."},
      {"e5", {}},
      {"-0", {}},
      // Beyond the double range, and beyond what any syringe holds for 70 kg.
      {"1e400", aboveHardLimit()},
      {"1e308", aboveHardLimit()},
      {"1401", aboveHardLimit()},
  };
  struct Way {
    const char* name;
    void (*give)(ProgramWindow&, const QString&);
  };
  const Way ways[] = {{"click", &BolusEntry::give}, {"Enter", &BolusEntry::enter}};
  for (const bool running : {false, true}) {
    for (const Way& way : ways) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(way.name) + " on '" + c.text + "'" +
                     (running ? " during the run" : " before Start"));
        ProgramWindow h(profile());
        h.confirm(Patient{});
        h.typeRate(rate());
        if (running) {
          h.start();
          h.tick();
        }
        way.give(h, QString::fromUtf8(c.text));
        ASSERT_EQ(h.fake.boxes.size(), 1u);
        EXPECT_EQ(h.fake.boxes[0].text, kBadBolusMessage + c.reason);
        EXPECT_EQ(h.fake.boxes[0].caption, profile().inputErrorCaption);
        EXPECT_EQ(h.fake.boxes[0].buttons, MsgButtons::Ok);
        ASSERT_EQ(h.fake.tones.size(), 2u);
        EXPECT_EQ(h.fake.tones[0].frequencyHz, 150u);
        EXPECT_EQ(h.fake.tones[0].durationMs, 250u);
        EXPECT_EQ(h.fake.tones[1].frequencyHz, 100u);
        EXPECT_EQ(h.fake.tones[1].durationMs, 250u);
        EXPECT_EQ(Ui(h.form).Bolusline->text(), "");
        EXPECT_EQ(Ui(h.form).BolusEdit->text(), c.text);

        if (!running) h.start();
        h.tick();
        EXPECT_EQ(h.form.session().run().lastTick().bolusDose, 0);
        expectModelGiven(h, {});
        EXPECT_EQ(h.fake.boxes.size(), 1u);
      }
    }
  }
}

// Above 5 per kg the amount is asked again, with its dose per kg; Cancel gives nothing and
// keeps the text, OK gives it. The bolus enters the first tick after the answer, not one that
// passed while the box was open.
TEST_P(BolusEntry, LargeBolusIsAskedAgain) {
  struct Case {
    const char* text;
    const char* question;  // nullptr: none asked
    MsgResult answer;
    bool tickWhileOpen;
    const char* line;  // the line after the answer, given at tick 2 unless a tick passed
  };
  const QString u = unit();
  const Case cases[] = {
      {"350", nullptr, MsgResult::Ok, false, "Bolus 350 %1 (5 %1/kg) at 10:00:05"},
      {"351", "Give 351 %1 (5.01 %1/kg)?", MsgResult::Cancel, false, nullptr},
      {"400", "Give 400 %1 (5.71 %1/kg)?", MsgResult::Cancel, false, nullptr},
      {"400", "Give 400 %1 (5.71 %1/kg)?", MsgResult::Ok, false,
       "Bolus 400 %1 (5.71 %1/kg) at 10:00:05"},
      {"400", "Give 400 %1 (5.71 %1/kg)?", MsgResult::Ok, true,
       "Bolus 400 %1 (5.71 %1/kg) at 10:00:10"},
      {"1400", "Give 1400 %1 (20 %1/kg)?", MsgResult::Ok, false,
       "Bolus 1400 %1 (20 %1/kg) at 10:00:05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.answer == MsgResult::Ok ? " OK" : " Cancel") +
                 (c.tickWhileOpen ? ", a tick while open" : ""));
    ProgramWindow h(profile());
    h.confirm(Patient{});  // 70 kg
    h.typeRate(rate());
    h.start();
    h.tick();
    h.fake.boxAnswers = {c.answer};
    if (c.tickWhileOpen) h.fake.whileBoxOpen = [&](const ShownBox&) { h.tick(); };
    give(h, c.text);
    h.fake.whileBoxOpen = nullptr;
    if (c.question) {
      ASSERT_EQ(h.fake.boxes.size(), 1u);
      EXPECT_EQ(h.fake.boxes[0].text, QString::fromUtf8(c.question).arg(u));
      EXPECT_EQ(h.fake.boxes[0].caption, profile().applicationTitle);
      EXPECT_EQ(h.fake.boxes[0].buttons, MsgButtons::OkCancel);
    } else {
      EXPECT_TRUE(h.fake.boxes.empty());
    }
    EXPECT_TRUE(h.fake.tones.empty());
    const bool given = c.answer == MsgResult::Ok;
    EXPECT_EQ(Ui(h.form).Bolusline->text(), given ? QString::fromUtf8(c.line).arg(u) : QString());
    EXPECT_EQ(Ui(h.form).BolusEdit->text(), given ? "" : c.text);

    h.tick(2);
    const std::int64_t tick = c.tickWhileOpen ? 3 : 2;
    if (given) {
      expectModelGiven(h, {{tick, QString::fromUtf8(c.text).toDouble()}});
    } else {
      expectModelGiven(h, {});
    }
  }
}

// The line says what the model is given and when: "at Start" before the run, the time of
// Start once it runs; during the run the time it was given, when the model gives it. Boluses of
// one moment add up on the line as in the model; a later one takes the line over. The field is
// cleared after each.
TEST_P(BolusEntry, LineSaysWhatTheModelIsGivenAndWhen) {
  struct Step {
    enum Kind { Give, Start, Tick, Wait } kind;
    const char* amount = nullptr;  // Give
    int ms = 0;                    // Wait
    // The line after the step: amount, per kg and when; nullptr: not looked at.
    const char* lineAmount = nullptr;
    const char* linePerKg = nullptr;
    const char* lineWhen = nullptr;
  };
  using S = Step;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Dose> doses;
  };
  const Case cases[] = {
      {"before Start",
       {{S::Give, "140", 0, "140", "2", "Start"},
        {S::Start, nullptr, 0, "140", "2", "10:00:00"},
        {S::Tick},
        {S::Tick, nullptr, 0, "140", "2", "10:00:00"}},
       {{1, 140}}},
      {"two before Start",
       {{S::Give, "70", 0, "70", "1", "Start"},
        {S::Give, "52.5", 0, "122.5", "1.75", "Start"},
        {S::Start, nullptr, 0, "122.5", "1.75", "10:00:00"},
        {S::Tick, nullptr, 0, "122.5", "1.75", "10:00:00"}},
       {{1, 122.5}}},
      {"before Start and at Start, one tick",
       {{S::Give, "140", 0, "140", "2", "Start"},
        {S::Start},
        {S::Give, "70", 0, "210", "3", "10:00:00"},
        {S::Tick}},
       {{1, 210}}},
      {"after a tick: the next",
       {{S::Start},
        {S::Tick},
        {S::Tick},
        {S::Give, "140", 0, "140", "2", "10:00:10"},
        {S::Tick},
        {S::Tick}},
       {{3, 140}}},
      {"between ticks: at its time, inside the tick",
       {{S::Start},
        {S::Tick},
        {S::Tick},
        {S::Wait, nullptr, 2000},
        {S::Give, "140", 0, "140", "2", "10:00:12"},
        {S::Tick},  // tick 3, of 10 to 15 s, with the bolus 2 s into it
        {S::Tick},
        {S::Tick, nullptr, 0, "140", "2", "10:00:12"}},
       {{3, 140, 2000}}},
      {"two between ticks: each at its time, the later on the line",
       {{S::Start},
        {S::Tick},
        {S::Tick},
        {S::Wait, nullptr, 1000},
        {S::Give, "70", 0, "70", "1", "10:00:11"},
        {S::Wait, nullptr, 2000},
        {S::Give, "35", 0, "35", "0.5", "10:00:13"},
        {S::Tick},
        {S::Tick, nullptr, 0, "35", "0.5", "10:00:13"}},
       {{3, 70, 1000}, {3, 35, 3000}}},
      {"two during one tick",
       {{S::Start},
        {S::Tick},
        {S::Give, "70", 0, "70", "1", "10:00:05"},
        {S::Give, "35", 0, "105", "1.5", "10:00:05"},
        {S::Tick}},
       {{2, 105}}},
      {"a later tick's takes the line",
       {{S::Start},
        {S::Tick},
        {S::Give, "70", 0, "70", "1", "10:00:05"},
        {S::Tick},
        {S::Give, "35", 0, "35", "0.5", "10:00:10"},
        {S::Tick}},
       {{2, 70}, {3, 35}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramWindow h(profile());
    h.confirm(Patient{});  // 70 kg
    h.typeRate(rate());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      switch (s.kind) {
        case S::Give:
          give(h, s.amount);
          EXPECT_EQ(Ui(h.form).BolusEdit->text(), "") << "cleared once given";
          break;
        case S::Start:
          h.start();
          break;
        case S::Tick:
          h.tick();
          break;
        case S::Wait:
          h.fake.advance(s.ms);
          break;
      }
      if (s.lineAmount) {
        EXPECT_EQ(Ui(h.form).Bolusline->text(), line(s.lineAmount, s.linePerKg, s.lineWhen));
      }
    }
    EXPECT_TRUE(h.fake.boxes.empty());
    expectModelGiven(h, c.doses);
  }
}

// The field is cleared once the bolus is given: a second Enter gives it no second time.
TEST_P(BolusEntry, SecondEnterGivesNothing) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  h.typeRate(rate());
  h.start();
  h.tick();
  enter(h, "140");
  ASSERT_TRUE(h.fake.boxes.empty());
  QTest::keyClick(Ui(h.form).BolusEdit, Qt::Key_Return);
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_EQ(h.fake.boxes[0].text, kBadBolusMessage);
  EXPECT_EQ(Ui(h.form).Bolusline->text(), line("140", "2", "10:00:05"));
  h.tick();
  EXPECT_EQ(h.form.session().run().lastTick().bolusDose, 140);
  expectModelGiven(h, {{2, 140}});
}

// The dose per kg is of the confirmed weight, on the line as in the model.
TEST_P(BolusEntry, DosePerKgIsOfTheConfirmedWeight) {
  ProgramWindow h(profile());
  h.confirm(Patient{"40", "1.80", "80", false});
  give(h, "140");
  EXPECT_EQ(Ui(h.form).Bolusline->text(), line("140", "1.75", "Start"));
  give(h, "0.1");
  EXPECT_EQ(Ui(h.form).Bolusline->text(), line("140.1", "1.75", "Start")) << "two decimals";
  h.typeRate(rate());
  h.start();
  h.tick(2);
  expectModelGiven(h, {{1, 140.1}});
}

// The row's Bolus field, after the six concentrations, holds what was given in the ticks since
// the row before, whenever it was given; a row without one has the field empty.
TEST_P(BolusEntry, RowsCarryTheBolusGivenSinceTheRowBefore) {
  struct Given {
    int afterTick;  // the ticks done when it is given; -1: before Start
    const char* amount;
  };
  struct Case {
    const char* name;
    std::vector<Given> given;
    std::vector<QString> fields;  // the Bolus field of rows 1 to 3
  };
  const Case cases[] = {
      {"none", {}, {"", "", ""}},
      {"before Start", {{-1, "140"}}, {"140", "", ""}},
      {"for the row's own tick", {{5, "20"}}, {"20", "", ""}},
      {"just after a row", {{6, "20"}}, {"", "20", ""}},
      {"several add up",
       {{-1, "140"}, {5, "20"}, {6, "70"}, {9, "35.5"}, {9, "0.25"}},
       {"160", "105.75", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString file = dir.filePath("bolus.csv");
    ProgramWindow h(profile());
    h.confirm(Patient{}, file);
    h.typeRate(rate());
    std::vector<Dose> doses;
    auto giveDue = [&](int ticksDone) {
      for (const Given& g : c.given) {
        if (g.afterTick != ticksDone) continue;
        give(h, g.amount);
        doses.push_back({std::max(ticksDone, 0) + 1, QString::fromUtf8(g.amount).toDouble()});
      }
    };
    giveDue(-1);
    h.start();
    std::vector<QByteArray> expected;
    for (int tick = 0; tick < 18;) {
      giveDue(tick);
      h.tick();
      ++tick;
      if (tick % 6 != 0) continue;
      const QString time = QTime(10, 0, 0).addSecs(5 * tick).toString("HH:mm:ss");
      const QString bolus = c.fields[std::size_t(tick / 6 - 1)];
      const QString row = (QStringList{time, rate()} + h.concentrations()).join(", ");
      expected.push_back(
          (row + (bolus.isEmpty() ? "," : ", " + bolus) + ", " + h.eleveld().join(", ")).toUtf8());
    }
    expectModelGiven(h, doses);
    h.abort();
    EXPECT_TRUE(h.fake.boxes.empty());
    const QList<QByteArray> lines = CrLfLines(ReadAll(file));
    ASSERT_EQ(lines.size(), 11 + 3);
    EXPECT_TRUE(lines[10].endsWith(", Han effect, Bolus, Eleveld plasma, Eleveld effect"))
        << lines[10].data();
    EXPECT_EQ(std::vector<QByteArray>(lines.begin() + 11, lines.end()), expected);
  }
}

// Abort drops a bolus no tick has given: the line goes, and the next run starts without it.
// One the model had stays on the line: it was given. A tick that failed gave nothing.
TEST_P(BolusEntry, AbortDropsABolusNotYetReached) {
  struct Case {
    const char* name;
    int ticksBefore;  // -1: never started
    int ticksAfter;   // after the bolus, before Abort
    QString lineAfterAbort;
    bool ticksAfterFail = false;
  };
  const Case cases[] = {
      {"given before a Start that never came", -1, 0, ""},
      {"given at Start", 0, 0, ""},
      {"given during the run", 2, 0, ""},
      {"reached", 1, 1, line("140", "2", "10:00:05")},
      {"its tick failed", 1, 1, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramWindow h(profile());
    giveAfterTicks(h, c.ticksBefore, "140");
    if (c.ticksAfterFail) {
      for (VariantState& v : h.form.session().run().run().variants) v.startState[kC1] = 1.7e308;
    }
    h.tick(c.ticksAfter);
    ASSERT_FALSE(Ui(h.form).Bolusline->text().isEmpty());
    h.abort();
    EXPECT_EQ(Ui(h.form).Bolusline->text(), c.lineAfterAbort);

    h.confirm(Patient{});
    h.start();
    h.tick(2);
    if (c.lineAfterAbort.isEmpty()) {
      EXPECT_EQ(Ui(h.form).Bolusline->text(), "") << "nothing carried into the next run";
    }
    expectModelGiven(h, {});
  }
}

// A tick that fails passes its bolus on to the next one: the line follows the bolus to the
// tick that gives it, rather than naming a time at which the model had none.
TEST_P(BolusEntry, LineFollowsABolusPassedOnByAFailedTick) {
  struct Case {
    const char* name;
    int ticksBefore;  // -1: given before Start
    const char* lineBefore;
    const char* lineAfterFailure;
  };
  const Case cases[] = {
      {"given before Start", -1, "Start", "10:00:05"},
      {"given during the run", 1, "10:00:05", "10:00:10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramWindow h(profile());
    giveAfterTicks(h, c.ticksBefore, "140");
    EXPECT_EQ(Ui(h.form).Bolusline->text(), line("140", "2", c.lineBefore));
    if (c.ticksBefore < 0) h.start();
    auto& variants = h.form.session().run().run().variants;
    const auto kept = variants;
    for (VariantState& v : variants) v.startState[kC1] = 1.7e308;
    h.tick();
    EXPECT_EQ(Ui(h.form).Bolusline->text(), line("140", "2", c.lineAfterFailure)) << "passed on";
    variants = kept;  // the next tick computes
    h.tick();
    EXPECT_EQ(h.form.session().run().lastTick().bolusDose, 140)
        << "given by the tick the line names";
    EXPECT_EQ(Ui(h.form).Bolusline->text(), line("140", "2", c.lineAfterFailure));
    h.fake.boxes.clear();
  }
}

// A bolus needs the patient's weight: the entry is open only while the patient is confirmed.
TEST_P(BolusEntry, EntryIsOpenOnlyWhileThePatientIsConfirmed) {
  ProgramWindow h(profile());
  auto open = [&] {
    return Ui(h.form).BolusEdit->isEnabled() && Ui(h.form).BolusButton->isEnabled();
  };
  auto closed = [&] {
    return !Ui(h.form).BolusEdit->isEnabled() && !Ui(h.form).BolusButton->isEnabled();
  };
  EXPECT_TRUE(closed()) << "created";
  h.confirm(Patient{"40", "1.75", "0", true});
  ASSERT_EQ(h.fake.boxes.size(), 1u) << "the weight refused";
  EXPECT_TRUE(closed()) << "a patient refused";
  h.confirm(Patient{});
  EXPECT_TRUE(open()) << "confirmed";
  h.start();
  h.tick();
  EXPECT_TRUE(open()) << "running";
  h.abort();
  EXPECT_TRUE(closed()) << "after Abort";
  h.confirm(Patient{});
  EXPECT_TRUE(open()) << "confirmed again";
}

}  // namespace
}  // namespace velmora::testing
