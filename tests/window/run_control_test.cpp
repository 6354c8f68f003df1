// Start, the model tick, Abort and the clocks of the main window, in both programs.
#include <cmath>
#include <string_view>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "engine/limits.h"
#include "platform/errors.h"
#include "platform/formats.h"
#include "tests/support/data_file.h"
#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"
#include "tests/support/scoped_locale.h"

namespace velmora::testing {
namespace {

// The controls and timers whose states make up the run's phases.
struct Phase {
  bool patientInputs, confirmPatient, start, abort, change, timer2, timer3;
  int timer3Interval;
  friend bool operator==(const Phase&, const Phase&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Phase& p) {
    return out << "inputs " << p.patientInputs << " confirm " << p.confirmPatient << " start "
               << p.start << " abort " << p.abort << " change " << p.change << " timer2 "
               << p.timer2 << " timer3 " << p.timer3 << " interval " << p.timer3Interval;
  }
};

Phase PhaseOf(const TForm1& f) {
  const bool inputs = Ui(f).AgeEdit->isEnabled() && Ui(f).HeightEdit->isEnabled() &&
                      Ui(f).WeightEdit->isEnabled() && Ui(f).Genderbutton->isEnabled();
  const bool anyInput = Ui(f).AgeEdit->isEnabled() || Ui(f).HeightEdit->isEnabled() ||
                        Ui(f).WeightEdit->isEnabled() || Ui(f).Genderbutton->isEnabled();
  EXPECT_EQ(inputs, anyInput) << "patient inputs are locked and unlocked together";
  return {inputs,
          Ui(f).ConfirmPatient->isEnabled(),
          Ui(f).StartButton->isEnabled(),
          Ui(f).AbortButton->isEnabled(),
          Ui(f).Changebutton->isEnabled(),
          Ui(f).Timer2->isActive(),
          Ui(f).Timer3->enabled(),
          Ui(f).Timer3->interval()};
}

const QStringList kZeros(6, QStringLiteral("0.00"));

QStringList Fixed2(const TickOutputs& o) {
  return {FormatFixed2(o.jamesPlasma),         FormatFixed2(o.jamesEffect),
          FormatFixed2(o.humePlasma),          FormatFixed2(o.humeEffect),
          FormatFixed2(o.janmahasatianPlasma), FormatFixed2(o.janmahasatianEffect)};
}

// One tick of the Eleveld row beside the three variants, in the model the window runs there,
// as a row writes it: plasma, effect.
QString EleveldFields(ModelRun& run, const TForm1& form, const PatientRecord& patient, double rate,
                      const std::vector<TickEvent>& inside = {}) {
  TickInput input;
  input.model = *form.session().run().secondModel();
  input.patient = patient;
  input.rate = rate;
  input.ratePerMinuteFactor = form.profile().ratePerMinuteFactor;
  input.events = inside;
  const TickConcentrations c = AdvanceModelRun(run, input);
  return FormatFixed2(c.plasma[0]) + ", " + FormatFixed2(c.effect[0]);
}

double ModelMinutes(const TForm1& form) {
  return form.session().run().run().variants[0].startState[kT];
}

class RunControl : public EachProgram {};

INSTANTIATE_TEST_SUITE_P(Builds, RunControl, ::testing::ValuesIn(kBothPrograms), ProgramName);

TEST_P(RunControl, PhasesFromCreationThroughStartTickAndAbort) {
  ProgramWindow h(profile());
  const Phase idle{true, true, false, true, false, false, false, 5000};
  EXPECT_EQ(PhaseOf(h.form), idle) << "after creation";

  h.confirm(Patient{});
  EXPECT_EQ(PhaseOf(h.form), (Phase{false, false, true, true, false, false, false, 5000}))
      << "ready";

  h.typeRate("10");
  h.form.StartButtonClick();
  EXPECT_EQ(PhaseOf(h.form), (Phase{false, false, false, true, false, true, true, 5000}))
      << "running";
  EXPECT_EQ(h.form.session().run().rateChangeState(), 0);
  EXPECT_EQ(h.concentrations(), kZeros) << "nothing shown before the first tick";

  Ui(h.form).Timer3->setInterval(24 * 3600 * 1000);
  h.tick();
  EXPECT_NE(h.concentrations(), kZeros);
  EXPECT_TRUE(Ui(h.form).AbortButton->isEnabled()) << "enabled again once the tick is done";
  Ui(h.form).Timer3->setInterval(5000);

  h.abort();
  EXPECT_EQ(PhaseOf(h.form), idle) << "after Abort";
  EXPECT_EQ(h.concentrations(), kZeros);
  EXPECT_TRUE(Ui(h.form).Timer1->isActive()) << "the clock never stops";
}

TEST_P(RunControl, StartShowsZeroElapsedAndRecordsTheStartTime) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  h.start();
  EXPECT_EQ(Ui(h.form).Label18->text(), "Elapsed  0:00:00");
  EXPECT_EQ(h.form.session().wallStartMs(), h.fake.now().toMSecsSinceEpoch());
}

// A duration, not a time of day: hours count on past a day, a 12-hour locale changes nothing,
// and setting the wall clock (a daylight-saving change) does not move it.
TEST_P(RunControl, ElapsedTimeIsADurationOnTheMonotonicClock) {
  struct Case {
    qint64 afterMs;
    qint64 wallClockJumpMs;
    const char* text;
  };
  const Case cases[] = {
      {5000, 0, "Elapsed  0:00:05"},
      {(3600 + 2 * 60 + 3) * 1000LL, 0, "Elapsed  1:02:03"},
      {(23 * 3600 + 59 * 60 + 59) * 1000LL, 0, "Elapsed  23:59:59"},
      {(24 * 3600 + 5) * 1000LL, 0, "Elapsed  24:00:05"},
      {(100 * 3600 + 5) * 1000LL, 0, "Elapsed  100:00:05"},
      {5000, -3600 * 1000LL, "Elapsed  0:00:05"},  // clocks go back an hour
      {5000, 3600 * 1000LL, "Elapsed  0:00:05"},
  };
  ScopedLocale american("en_US.UTF-8", {LC_NUMERIC, LC_TIME});
  for (const Case& c : cases) {
    ProgramWindow h(profile());
    h.confirm(Patient{});
    h.start();
    h.fake.advance(c.afterMs);
    h.fake.setNow(h.fake.now().addMSecs(c.wallClockJumpMs));
    h.form.Timer2Timer();
    EXPECT_EQ(Ui(h.form).Label18->text(), c.text) << c.afterMs << " ms after Start";
  }
}

// The elapsed time changes with the clock's second, in one repaint with it: a second moment of
// its own each second doubled what an idle run costs. Before Start and after Abort the clock
// leaves it alone.
TEST_P(RunControl, ElapsedTimeTurnsOverWithTheClock) {
  ProgramWindow h(profile());
  h.form.Timer1Timer();
  EXPECT_EQ(Ui(h.form).Label18->text(), "Elapsed   0:00:00") << "no run: the design's text stays";
  h.confirm(Patient{});
  h.start();
  ASSERT_TRUE(Ui(h.form).Timer1->isActive());
  EXPECT_LE(std::abs(Ui(h.form).Timer2->remainingTime() - Ui(h.form).Timer1->remainingTime()), 50)
      << "the elapsed time's timer is due with the clock's";
  h.fake.advance(7000);
  h.form.Timer1Timer();
  EXPECT_EQ(Ui(h.form).Label18->text(), "Elapsed  0:00:07");
  h.form.Timer2Timer();
  EXPECT_EQ(Ui(h.form).Timer2->interval(), 1000) << "after its first turn, every second";
  h.abort();
  h.fake.advance(3000);
  h.form.Timer1Timer();
  EXPECT_EQ(Ui(h.form).Label18->text(), "Elapsed  0:00:00");
}

// A tick and a turn of the clock at two moments cost two repaints a tick: during a run the
// clock turns just after each tick is due, and the tick writes the clock's texts with its
// figures, so that the clock's own turn finds nothing new to draw.
TEST_P(RunControl, TickAndClockTurnInOneRepaint) {
  ProgramWindow h(profile());
  h.fake.setNow(QDateTime(QDate(2026, 3, 4), QTime(21, 7, 9)));
  h.confirm(Patient{});
  h.start();
  EXPECT_EQ(Ui(h.form).Timer1->timerType(), Qt::PreciseTimer)
      << "a coarse timer drifts off the tick";
  const int untilClock = Ui(h.form).Timer1->remainingTime();
  EXPECT_GT(untilClock, 1000) << "the clock turns after the tick's second, not before it";
  EXPECT_LE(untilClock, 1020);
  EXPECT_LE(std::abs(Ui(h.form).Timer2->remainingTime() - untilClock), 50);

  h.tick();
  EXPECT_EQ(Ui(h.form).Label2->text(), "21:07:14") << "the tick wrote the clock";
  EXPECT_EQ(Ui(h.form).Label18->text(), "Elapsed  0:00:05");
}

TEST_P(RunControl, ClockShowsDateAndTimeAndKeepsRunning) {
  ProgramWindow h(profile());
  h.fake.setNow(QDateTime(QDate(2026, 3, 4), QTime(21, 7, 9)));
  h.form.Timer1Timer();
  EXPECT_EQ(Ui(h.form).Label1->text(), "03/04/26");  // the C locale's short date
  EXPECT_EQ(Ui(h.form).Label2->text(), "21:07:09");
  EXPECT_TRUE(Ui(h.form).Timer1->isActive());
  EXPECT_EQ(Ui(h.form).Timer1->interval(), 1000);
}

// The date and the time show whole in the user's formats: the 12-hour clock of en_US read
// "01:26:55 P" in the time's designed 65 pixels. At 24 hours both keep their designed places.
TEST_P(RunControl, ClockTextsFitTheirLabelsInEveryLocale) {
  for (const char* name : {"C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(name);
    ScopedLocale locale(name, {LC_NUMERIC, LC_TIME});
    if (!locale.active()) {
      ADD_FAILURE() << name << " is not installed (scripts/deps.sh generates it)";
      continue;
    }
    ProgramWindow h(profile());
    EXPECT_EQ(Ui(h.form).Label1->geometry(), QRect(456, 408, 73, 16));
    EXPECT_EQ(Ui(h.form).Label2->pos(), QPoint(536, 408));
    EXPECT_LE(Ui(h.form).Label2->geometry().right(), h.form.width() - 1);
    if (std::string_view(name) != "en_US.UTF-8") {
      EXPECT_EQ(Ui(h.form).Label2->width(), 65);
    }
    for (const QTime time :
         {QTime(0, 0, 0), QTime(11, 59, 59), QTime(13, 26, 55), QTime(23, 59, 59)}) {
      h.fake.setNow(QDateTime(QDate(2027, 12, 28), time));
      h.form.Timer1Timer();
      for (QLabel* label : {Ui(h.form).Label1, Ui(h.form).Label2}) {
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width())
            << label->objectName().toStdString() << " \"" << label->text().toStdString() << '"';
      }
    }
  }
}

// Every tick runs the build's model with the confirmed patient, the gender as the button reads
// at that tick, the confirmed rate and the build's rate factor, and shows the six outputs in
// their labels.
TEST_P(RunControl, FirstTickShowsTheModelsOutputsInTheirLabels) {
  for (bool male : {true, false}) {
    ProgramWindow h(profile());
    h.confirm(Patient{"40", "1.75", "70", male});
    h.typeRate("10");
    h.start();
    h.tick();

    ModelRun run;
    const PatientRecord patient{40, 1.75, 70, male};
    const TickOutputs expected =
        AdvanceModelRun(run, profile().model, patient, 10, profile().ratePerMinuteFactor);
    EXPECT_EQ(h.concentrations(), Fixed2(expected)) << "male " << male;
    EXPECT_GT(expected.jamesPlasma, expected.jamesEffect);
    EXPECT_GT(expected.jamesEffect, 0);
  }
}

// The run computes for the patient confirmed, whatever a caption says later.
TEST_P(RunControl, TheRunKeepsTheConfirmedSexWhateverTheButtonSays) {
  ProgramWindow h(profile());
  h.confirm(Patient{"40", "1.75", "70", true});
  h.typeRate("0.5");
  h.start();
  Ui(h.form).Genderbutton->setText("Female");
  h.tick();

  ModelRun run;
  const TickOutputs male = AdvanceModelRun(run, profile().model, PatientRecord{40, 1.75, 70, true},
                                           0.5, profile().ratePerMinuteFactor);
  EXPECT_EQ(h.concentrations(), Fixed2(male));
  EXPECT_TRUE(h.form.session().patient().isMale);
}

TEST_P(RunControl, AbortBeforeStartRestoresTheCreationStateButTheElapsedBlanks) {
  ProgramWindow h(profile());
  const Phase created = PhaseOf(h.form);
  const QString createdElapsed = Ui(h.form).Label18->text();
  h.abort();
  EXPECT_EQ(PhaseOf(h.form), created);
  EXPECT_EQ(h.concentrations(), kZeros);
  EXPECT_EQ(createdElapsed, "Elapsed   0:00:00");
  EXPECT_EQ(Ui(h.form).Label18->text(), "Elapsed  0:00:00");
  EXPECT_TRUE(Ui(h.form).datafileopenlabel->isHidden());
  EXPECT_TRUE(h.fake.boxes.empty());
}

TEST_P(RunControl, AbortDuringARunStopsItAndTheNextRunStartsFromZero) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  h.typeRate("10");
  h.start();
  h.tick(3);
  const QString rateLine = Ui(h.form).Infratelabel->text();
  const QString lbmLine = Ui(h.form).Label8->text();
  h.fake.advance(2000);
  h.abort();

  EXPECT_EQ(h.concentrations(), kZeros);
  EXPECT_EQ(Ui(h.form).Label18->text(), "Elapsed  0:00:00");
  EXPECT_FALSE(Ui(h.form).Timer2->isActive());
  EXPECT_FALSE(Ui(h.form).Timer3->enabled());
  EXPECT_TRUE(Ui(h.form).AgeEdit->isEnabled());
  EXPECT_TRUE(Ui(h.form).ConfirmPatient->isEnabled());
  EXPECT_FALSE(Ui(h.form).StartButton->isEnabled());
  // Abort keeps what the user typed and what was confirmed.
  EXPECT_DOUBLE_EQ(h.form.session().run().confirmedRate(), 10);
  EXPECT_EQ(Ui(h.form).InfRateEdit->text(), "10");
  EXPECT_EQ(Ui(h.form).Infratelabel->text(), rateLine);
  EXPECT_EQ(Ui(h.form).Label8->text(), lbmLine);
  EXPECT_EQ(Ui(h.form).AgeEdit->text(), "40");

  h.confirm(Patient{});
  h.start();
  EXPECT_DOUBLE_EQ(ModelMinutes(h.form), 0) << "Start resets the model";
  h.tick();
  ModelRun fresh;
  EXPECT_EQ(h.concentrations(),
            Fixed2(AdvanceModelRun(fresh, profile().model, PatientRecord{40, 1.75, 70, true}, 10,
                                   profile().ratePerMinuteFactor)));
}

TEST_P(RunControl, SecondAbortChangesNothing) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  h.start();
  h.tick();
  h.abort();
  const Phase after = PhaseOf(h.form);
  h.abort();
  EXPECT_EQ(PhaseOf(h.form), after);
  EXPECT_TRUE(h.fake.boxes.empty());
}

// A rate change left unconfirmed is recalled at the second tick after it; Cancel brings the
// reminder back at every tick, OK confirms.
TEST_P(RunControl, ReminderComesAtTheSecondTickAfterAChange) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  h.typeRate("0.5");
  h.start();
  h.tick();
  h.typeRate("0.6");
  h.tick();
  EXPECT_TRUE(h.fake.boxes.empty()) << "first tick after the change only counts";
  EXPECT_EQ(h.form.session().run().rateChangeState(), 2);

  std::vector<bool> abortEnabledInBox;
  h.fake.whileBoxOpen = [&](const ShownBox&) {
    abortEnabledInBox.push_back(Ui(h.form).AbortButton->isEnabled());
  };
  h.fake.boxAnswers = {MsgResult::Cancel};
  h.tick();
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_EQ(h.fake.boxes[0].text, "Confirm the rate change!");
  EXPECT_EQ(h.fake.boxes[0].caption, profile().applicationTitle) << "the window's caption";
  EXPECT_EQ(h.fake.boxes[0].buttons, MsgButtons::OkCancel);
  EXPECT_DOUBLE_EQ(h.form.session().run().confirmedRate(), 0.5) << "cancelled";

  h.tick();  // answered OK
  ASSERT_EQ(h.fake.boxes.size(), 2u);
  EXPECT_DOUBLE_EQ(h.form.session().run().confirmedRate(), 0.6);
  EXPECT_EQ(h.form.session().run().rateChangeState(), 0);
  EXPECT_EQ(abortEnabledInBox, (std::vector<bool>{true, true})) << "the run can be stopped";

  h.tick(3);
  EXPECT_EQ(h.fake.boxes.size(), 2u) << "nothing pending any more";
}

// A rate the program refuses starts nothing: the box says why, the run has not begun, the text
// waits in the field and Start stays open. Once the text is mended, Start starts.
TEST_P(RunControl, RefusedRateAtStartStartsNothing) {
  // Patient{} weighs 70 kg: 0.8 is 5.6 ml/h of propofol 10 mg/ml, 67.2 of remifentanil 50 mcg/ml.
  QString suffix = profile().rateTextSuffix;
  suffix.insert(suffix.size() - 1,
                profile().drug == Drug::Propofol ? " (5.6 ml/h)" : " (67.2 ml/h)");
  const QString line = profile().rateTextPrefix + "0.8" + suffix;
  struct Case {
    const char* text;
    const char* earlierRate;  // confirmed before Start, or none
  };
  const Case cases[] = {{"nan", nullptr}, {"ten", nullptr}, {"6,5", nullptr}, {"7,5", "0.8"},
                        {"e5", nullptr},  {"12 ", "0.8"},   {"e5", "0.8"},    {"1e15", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.earlierRate ? " after 0.8" : ""));
    ProgramWindow h(profile());
    h.confirm(Patient{});
    if (c.earlierRate) {
      h.typeRate(c.earlierRate);
      h.form.ChangebuttonClick();
    }
    h.typeRate(c.text);
    h.start();

    ASSERT_EQ(h.fake.boxes.size(), 1u);
    EXPECT_EQ(h.fake.boxes[0].caption, profile().inputErrorCaption);
    EXPECT_TRUE(h.fake.boxes[0].text.endsWith(" The run has not started."))
        << h.fake.boxes[0].text.toStdString();
    EXPECT_FALSE(Ui(h.form).Timer3->enabled()) << "no run";
    EXPECT_FALSE(h.form.session().run().running());
    EXPECT_FALSE(Ui(h.form).Timer2->isActive()) << "no elapsed time";
    EXPECT_TRUE(Ui(h.form).StartButton->isEnabled()) << "Start once the text is mended";
    EXPECT_DOUBLE_EQ(h.form.session().run().confirmedRate(), c.earlierRate ? 0.8 : 0);
    EXPECT_EQ(Ui(h.form).Infratelabel->text(), c.earlierRate ? line : QString());
    EXPECT_EQ(Ui(h.form).InfRateEdit->text(), c.text);
    EXPECT_TRUE(Ui(h.form).Changebutton->isEnabled());

    h.typeRate("0.5");
    h.start();
    EXPECT_EQ(h.fake.boxes.size(), 1u);
    EXPECT_TRUE(h.form.session().run().running());
    EXPECT_DOUBLE_EQ(h.form.session().run().confirmedRate(), 0.5);
    h.tick();
    ModelRun run;
    EXPECT_EQ(h.concentrations(),
              Fixed2(AdvanceModelRun(run, profile().model, PatientRecord{40, 1.75, 70, true}, 0.5,
                                     profile().ratePerMinuteFactor)));
  }
}

// A rate above the soft limit at Start is asked about before anything starts; No starts nothing.
TEST_P(RunControl, RateAboveTheSoftLimitAtStartIsAskedFirst) {
  const QString slipped = FormatShortest(LimitsOf(profile().drug).rate.soft * 5);
  for (const MsgResult answer : {MsgResult::Cancel, MsgResult::Ok}) {
    ProgramWindow h(profile());
    h.confirm(Patient{});
    h.typeRate(slipped);
    bool runningWhileAsked = true;
    h.fake.whileBoxOpen = [&](const ShownBox&) {
      runningWhileAsked = h.form.session().run().running();
    };
    h.fake.boxAnswers = {answer};
    h.start();
    ASSERT_EQ(h.fake.boxes.size(), 1u);
    EXPECT_TRUE(h.fake.boxes[0].text.startsWith("Set the rate to " + slipped + " "));
    EXPECT_FALSE(runningWhileAsked) << "asked before the run starts";
    EXPECT_EQ(h.form.session().run().running(), answer == MsgResult::Ok);
    EXPECT_EQ(Ui(h.form).StartButton->isEnabled(), answer != MsgResult::Ok);
  }
}

// A run whose state stands at the edge of the double range: its next tick cannot be computed.
void PushToTheEdgeOfTheDoubleRange(TForm1& form) {
  for (VariantState& v : form.session().run().run().variants) v.startState[kC1] = 1.7e308;
}

// 4.72e10 once showed as "4.72303E1", cut by its label. A figure shows whole, or as out of range.
TEST_P(RunControl, FigureWiderThanItsLabelReadsAsOutOfRange) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  h.typeRate("0");
  h.start();
  h.tick();
  for (VariantState& v : h.form.session().run().run().variants)
    v.startState = {0, 4.72e300, 0, 0, 0};
  h.tick();
  int high = 0;
  TForm1& f = h.form;
  for (QLabel* label : {Ui(f).Jameslabel, Ui(f).James1label, Ui(f).Humelabel, Ui(f).Hume1label,
                        Ui(f).Hanlabel, Ui(f).Han1label, Ui(f).Eleveldlabel, Ui(f).Eleveld1label}) {
    const QString text = label->text();
    if (text == "HIGH") {
      ++high;
    } else {
      EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width())
          << label->objectName().toStdString() << " cut: " << text.toStdString();
    }
  }
  EXPECT_GE(high, 3) << "the effect sites' figures, about 1e299, fit no label";
  h.form.session().run().run().variants = {};
  h.tick();
  EXPECT_EQ(Ui(h.form).Jameslabel->text(), "0.00") << "back to a figure once it fits";
  EXPECT_EQ(Ui(h.form).Eleveld1label->text(), "0.00");
}

// A tick that cannot be computed keeps the last concentrations on show, and Abort stays
// usable so the run can always be stopped.
TEST_P(RunControl, FailedTickKeepsTheLabelsAndReenablesAbort) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  h.typeRate("10");
  h.start();
  h.tick();
  const QStringList shown = h.concentrations();
  PushToTheEdgeOfTheDoubleRange(h.form);
  EXPECT_NO_THROW(h.tick());
  EXPECT_EQ(h.concentrations(), shown);
  EXPECT_TRUE(Ui(h.form).AbortButton->isEnabled());
  EXPECT_EQ(h.form.session().run().run().variants[0].startState[kC1], 1.7e308)
      << "the failed tick left the model as it was";

  h.abort();
  EXPECT_EQ(h.concentrations(), kZeros);
  EXPECT_FALSE(Ui(h.form).Timer3->enabled());
}

// Ticks the timer could not deliver (a busy or suspended machine) are computed at the next one,
// each at the rate confirmed at the time it stands for: a rate confirmed at 22 s acts from the
// tick of 25 s, as it would have on time.
TEST_P(RunControl, TicksMissedAreCaughtUpByTheClockAtTheRateOfTheirTime) {
  QTemporaryDir dir;
  ProgramWindow h(profile());
  h.confirm(Patient{}, dir.filePath("run.csv"));
  h.typeRate("10");
  h.start();
  h.tick(2);
  h.fake.advance(12000);  // 22 s
  h.typeRate("20");
  h.form.ChangebuttonClick();
  h.fake.advance(20000);  // 42 s: the ticks of 15 to 40 s are due
  h.form.Timer3Timer();
  EXPECT_EQ(h.form.session().run().ticksDone(), 8);
  EXPECT_DOUBLE_EQ(ModelMinutes(h.form), 8.0 / 12);

  ModelRun reference;
  const PatientRecord patient{40, 1.75, 70, true};
  const double factor = profile().ratePerMinuteFactor;
  ModelRun eleveld;
  TickOutputs at30s{}, last{};
  QString eleveldAt30s;
  for (int tick = 1; tick <= 8; ++tick) {
    // Confirmed at 22 s: inside tick 5, from 2 s into it.
    const double rate = tick <= 5 ? 10 : 20;
    std::vector<TickEvent> inside;
    if (tick == 5) inside.push_back({2000, TickEvent::Kind::Rate, 20});
    TickInput input{profile().model, patient, rate, factor, 0, inside};
    const TickConcentrations c = AdvanceModelRun(reference, input);
    last = {c.plasma[0], c.effect[0], c.plasma[1], c.effect[1], c.plasma[2], c.effect[2]};
    const QString eleveldFields = EleveldFields(eleveld, h.form, patient, rate, inside);
    if (tick == 6) {
      at30s = last;
      eleveldAt30s = eleveldFields;
    }
  }
  EXPECT_EQ(h.concentrations(), Fixed2(last));
  const QList<QByteArray> lines = ReadAll(dir.filePath("run.csv")).split('\n');
  ASSERT_EQ(lines.size(), 13);
  EXPECT_EQ(lines[11],
            ("10:00:30, 20, " + Fixed2(at30s).join(", ") + ",, " + eleveldAt30s + "\r").toUtf8())
      << "the row of the tick of 30 s, at its time and rate";

  h.tick();  // 47 s: one tick, on time again
  EXPECT_EQ(h.form.session().run().ticksDone(), 9);
}

// A reminder held open while no tick could come leaves no lasting lag: the first tick after it
// computes every tick due, the figures are those of the time on the clock, and the rows keep
// their 30-s spacing at the times their ticks stand for.
TEST_P(RunControl, ReminderHeldOpenLeavesNoLag) {
  QTemporaryDir dir;
  ProgramWindow h(profile());
  h.confirm(Patient{}, dir.filePath("run.csv"));
  h.typeRate("10");
  h.start();
  h.tick();
  h.typeRate("12");
  h.tick();
  h.fake.whileBoxOpen = [&](const ShownBox&) { h.fake.advance(51000); };
  h.fake.boxAnswers = {MsgResult::Cancel};
  h.tick();  // 15 s; the reminder opens after it and stays 51 s
  h.fake.whileBoxOpen = nullptr;
  h.fake.boxAnswers = {MsgResult::Cancel};
  h.tick();  // 71 s
  EXPECT_EQ(h.form.session().run().ticksDone(), 14);

  ModelRun reference, eleveld;
  TickOutputs last{};
  std::vector<QString> rows;
  const PatientRecord patient{40, 1.75, 70, true};
  for (int tick = 1; tick <= 14; ++tick) {
    last = AdvanceModelRun(reference, profile().model, patient, 10, profile().ratePerMinuteFactor);
    const QString eleveldFields = EleveldFields(eleveld, h.form, patient, 10);
    if (tick % 6 == 0) {
      rows.push_back(QTime(10, 0, 0).addSecs(5 * tick).toString("HH:mm:ss") + ", 10, " +
                     Fixed2(last).join(", ") + ",, " + eleveldFields);
    }
  }
  EXPECT_EQ(h.concentrations(), Fixed2(last));
  const QList<QByteArray> lines = ReadAll(dir.filePath("run.csv")).split('\n');
  ASSERT_EQ(lines.size(), 11 + 2 + 1);
  EXPECT_EQ(lines[11], (rows[0] + "\r").toUtf8());
  EXPECT_EQ(lines[12], (rows[1] + "\r").toUtf8());
}

bool Greyed(const QLabel* label) {
  return !label->isEnabled() && label->palette().color(QPalette::Disabled, QPalette::WindowText) !=
                                    label->palette().color(QPalette::Active, QPalette::WindowText);
}

std::vector<bool> GreyedLabels(const TForm1& f) {
  std::vector<bool> greyed;
  for (const QLabel* label : {Ui(f).Jameslabel, Ui(f).James1label, Ui(f).Humelabel,
                              Ui(f).Hume1label, Ui(f).Hanlabel, Ui(f).Han1label})
    greyed.push_back(Greyed(label));
  return greyed;
}

// Figures that a failed tick left standing are greyed until a tick succeeds again, or Abort
// puts the zeros back; the failure is said once a run, after the tick, and the rows keep
// writing what the ticks computed.
TEST_P(RunControl, FiguresOfAFailedTickAreGreyedUntilATickSucceeds) {
  const std::vector<bool> none(6, false), all(6, true);
  QTemporaryDir dir;
  ProgramWindow h(profile());
  h.confirm(Patient{}, dir.filePath("run.csv"));
  h.typeRate(profile().drug == Drug::Propofol ? "10" : "0.25");
  h.start();
  h.tick(5);
  EXPECT_EQ(GreyedLabels(h.form), none);
  const QStringList shown = h.concentrations();
  const ModelRun good = h.form.session().run().run();

  PushToTheEdgeOfTheDoubleRange(h.form);
  h.tick();
  EXPECT_EQ(GreyedLabels(h.form), all);
  EXPECT_EQ(h.concentrations(), shown) << "still readable";
  h.tick();
  EXPECT_EQ(GreyedLabels(h.form), all);
  ASSERT_EQ(h.fake.boxes.size(), 1u) << "said once";
  EXPECT_TRUE(h.fake.boxes[0].text.startsWith("The model could not compute"));
  EXPECT_EQ(h.fake.boxes[0].caption, profile().applicationTitle);

  h.form.session().run().run() = good;
  h.tick();  // the sixth tick, and the first that ran to its end since: its row
  EXPECT_EQ(GreyedLabels(h.form), none);
  const QList<QByteArray> lines = ReadAll(dir.filePath("run.csv")).split('\n');
  ASSERT_EQ(lines.size(), 13);
  EXPECT_TRUE(lines[11].endsWith(
      (h.concentrations().join(", ") + ",, " + h.eleveld().join(", ") + "\r").toUtf8()))
      << lines[11].data();

  PushToTheEdgeOfTheDoubleRange(h.form);
  h.tick();
  EXPECT_EQ(h.fake.boxes.size(), 1u) << "once a run";
  h.abort();
  EXPECT_EQ(h.concentrations(), kZeros);
  EXPECT_EQ(GreyedLabels(h.form), none) << "the zeros after Abort are current";
}

// Shows a window and makes it the active one, as the user or a box would; false where the
// platform activates nothing.
bool ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

// A control that is disabled under the focus gives it up to none: a stray Enter or space that
// follows acts on nothing the user did not move to, also after a tick.
TEST_P(RunControl, StrayKeysAfterStartAndAfterATickActOnNothing) {
  enum class Moment { AfterStart, AfterATick, BackFromAnotherWindow };
  for (const Moment moment :
       {Moment::AfterStart, Moment::AfterATick, Moment::BackFromAnotherWindow}) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      SCOPED_TRACE(::testing::Message() << "moment " << int(moment) << ", key " << key);
      ProgramWindow h(profile());
      if (!ShowActive(h.form)) GTEST_SKIP() << "no window activation here";
      h.confirm(Patient{});
      Ui(h.form).Timer3->setInterval(24 * 3600 * 1000);
      Ui(h.form).StartButton->setFocus();
      QTest::keyClick(h.form.windowHandle(), Qt::Key_Space);  // Start from the keyboard
      ASSERT_TRUE(Ui(h.form).Timer3->enabled());
      if (moment == Moment::AfterATick) h.tick();
      if (moment == Moment::BackFromAnotherWindow) {  // as a box would, or the tray
        QWidget other;
        ASSERT_TRUE(ShowActive(other));
        other.hide();
        ASSERT_TRUE(ShowActive(h.form));
      }
      EXPECT_EQ(h.form.focusWidget(), nullptr);
      EXPECT_EQ(QApplication::focusWidget(), nullptr);
      QTest::keyClick(h.form.windowHandle(), key);
      EXPECT_TRUE(Ui(h.form).Timer3->enabled()) << "the run goes on";
      EXPECT_TRUE(h.form.isVisible()) << "the window stays";
      EXPECT_FALSE(Ui(h.form).ConfirmPatient->isEnabled());
      h.form.hide();
    }
  }
}

// Counts the paint events of every edit field of a window.
class EditPaints : public QObject {
 public:
  explicit EditPaints(QWidget& window) {
    for (QLineEdit* edit : window.findChildren<QLineEdit*>()) edit->installEventFilter(this);
  }
  QStringList painted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted << watched->objectName();
    return false;
  }
};

// The focus given up stays given up, also inside the field Qt offers it to when the window is
// activated again: no text cursor blinks there, neither while the window is active nor after
// another window has taken over (a field that kept blinking cost a run more CPU than a clock).
TEST_P(RunControl, NoCursorBlinksWhereTheFocusWasGivenUp) {
  ProgramWindow h(profile());
  if (!ShowActive(h.form)) GTEST_SKIP() << "no window activation here";
  h.confirm(Patient{});
  Ui(h.form).InfRateEdit->setText("10");
  Ui(h.form).StartButton->setFocus();
  QTest::keyClick(h.form.windowHandle(), Qt::Key_Space);
  ASSERT_TRUE(Ui(h.form).Timer3->enabled());
  Ui(h.form).Timer3->setInterval(24 * 3600 * 1000);
  QWidget other;
  for (const bool backInFront : {true, false}) {
    SCOPED_TRACE(backInFront ? "the window active again" : "another window active");
    ASSERT_TRUE(ShowActive(other));
    if (backInFront) {
      other.hide();
      ASSERT_TRUE(ShowActive(h.form));
    }
    QCoreApplication::processEvents();
    EditPaints paints(h.form);
    // Three half-periods of the cursor's blink: a blinking cursor repaints its field.
    QTest::qWait(QApplication::cursorFlashTime() * 3 / 2);
    EXPECT_EQ(paints.painted, QStringList()) << "fields repainted while nothing changed";
  }
}

// The control the user put the focus on has it back as soon as it is enabled again while none
// has taken it: Abort after each tick (so that space then aborts), Start after Abort. One the
// user left meanwhile does not take the focus back.
TEST_P(RunControl, FocusComesBackToTheControlTheUserChose) {
  ProgramWindow h(profile());
  if (!ShowActive(h.form)) GTEST_SKIP() << "no window activation here";
  h.confirm(Patient{});
  h.typeRate("10");
  h.start();
  Ui(h.form).AbortButton->setFocus(Qt::TabFocusReason);
  h.tick();
  EXPECT_EQ(QApplication::focusWidget(), Ui(h.form).AbortButton) << "after a tick";
  QTest::keyClick(h.form.windowHandle(), Qt::Key_Space);
  EXPECT_FALSE(Ui(h.form).Timer3->enabled()) << "space on Abort aborted";

  h.confirm(Patient{});
  Ui(h.form).StartButton->setFocus(Qt::TabFocusReason);
  QTest::keyClick(h.form.windowHandle(), Qt::Key_Space);
  ASSERT_TRUE(Ui(h.form).Timer3->enabled());
  EXPECT_EQ(QApplication::focusWidget(), nullptr) << "Start disabled under the focus";
  h.abort();
  EXPECT_EQ(QApplication::focusWidget(), nullptr) << "Start still disabled";
  h.confirm(Patient{});
  EXPECT_EQ(QApplication::focusWidget(), Ui(h.form).StartButton) << "Start enabled again";

  QTest::keyClick(h.form.windowHandle(), Qt::Key_Space);
  ASSERT_TRUE(Ui(h.form).Timer3->enabled());
  Ui(h.form).InfRateEdit->setFocus(Qt::TabFocusReason);  // the user moves on
  h.abort();
  h.confirm(Patient{});
  EXPECT_EQ(QApplication::focusWidget(), Ui(h.form).InfRateEdit) << "Start takes nothing back";
}

// Disabling under the focus also after confirming the patient from the keyboard.
TEST_P(RunControl, ConfirmingFromTheKeyboardLeavesTheFocusWithNone) {
  ProgramWindow h(profile());
  if (!ShowActive(h.form)) GTEST_SKIP() << "no window activation here";
  Ui(h.form).AgeEdit->setText("40");
  Ui(h.form).HeightEdit->setText("1.7");
  Ui(h.form).WeightEdit->setText("70");
  Ui(h.form).ConfirmPatient->setFocus();
  QTest::keyClick(h.form.windowHandle(), Qt::Key_Space);
  ASSERT_TRUE(Ui(h.form).StartButton->isEnabled());
  EXPECT_EQ(h.form.focusWidget(), nullptr);
  QTest::keyClick(h.form.windowHandle(), Qt::Key_Space);
  EXPECT_FALSE(Ui(h.form).Timer3->enabled()) << "no run started by a stray space";
}

struct WorkedCase {
  const DrugProfile& (*profile)();
  const char* rate;
  int ticks;
  QStringList shown;  // plasma/effect for James, Hume, Janmahasatian
};

// Male, 40 years, 1.75 m, 70 kg, the rate confirmed at Start and never changed.
TEST(RunControlWorkedValues, AfterOneAndTenMinutes) {
  const WorkedCase cases[] = {
      {&PropofolProfile, "10", 12, {"1.76", "0.40", "1.75", "0.40", "1.75", "0.39"}},
      {&PropofolProfile, "10", 120, {"3.33", "3.15", "3.30", "3.12", "3.29", "3.11"}},
      {&RemifentanilProfile, "0.25", 12, {"2.23", "0.62", "2.24", "0.62", "2.25", "0.62"}},
      {&RemifentanilProfile, "0.25", 120, {"5.25", "4.97", "5.27", "4.99", "5.28", "4.99"}},
  };
  for (const WorkedCase& c : cases) {
    ProgramWindow h(c.profile());
    h.confirm(Patient{"40", "1.75", "70", true});
    h.typeRate(c.rate);
    h.start();
    h.tick(c.ticks);
    EXPECT_EQ(h.concentrations(), c.shown) << c.profile().applicationTitle.toStdString() << " "
                                           << c.rate << " after " << c.ticks << " ticks";
  }
}

// ---- With the real threaded timer on a short interval ----

TEST(RunControlTimer, TicksComeFromTheTimerAndStopAtAbort) {
  ProgramWindow h(PropofolProfile());
  h.confirm(Patient{});
  h.typeRate("10");
  Ui(h.form).Timer3->setInterval(20);
  h.form.StartButtonClick();
  QTRY_VERIFY_WITH_TIMEOUT(ModelMinutes(h.form) >= 3.0 / 12 - 1e-9, 5000);
  EXPECT_NE(h.concentrations(), kZeros);

  h.abort();
  const double stopped = ModelMinutes(h.form);
  QTest::qWait(200);
  EXPECT_DOUBLE_EQ(ModelMinutes(h.form), stopped) << "no tick after Abort";
  EXPECT_EQ(h.concentrations(), kZeros);
}

// The reminder opens after the tick, and the ticks go on while it is open.
TEST(RunControlTimer, TicksGoOnWhileTheReminderIsOpen) {
  ProgramWindow h(RemifentanilProfile());
  h.confirm(Patient{});
  h.typeRate("0.25");
  Ui(h.form).Timer3->setInterval(20);
  h.form.StartButtonClick();
  h.typeRate("0.5");

  double atOpen = -1, atClose = -1;
  h.fake.whileBoxOpen = [&](const ShownBox& box) {
    if (box.text != "Confirm the rate change!" || atOpen >= 0) return;
    atOpen = ModelMinutes(h.form);
    QTest::qWait(300);  // the box's modal loop keeps serving events
    atClose = ModelMinutes(h.form);
  };
  QTRY_VERIFY_WITH_TIMEOUT(atClose >= 0, 5000);
  EXPECT_DOUBLE_EQ(atOpen, 2.0 / 12) << "the reminder opened after the second tick";
  EXPECT_GT(atClose, atOpen) << "no tick held back";
  h.abort();
}

// A fault in a tick (here one of its observers) is reported in the generic box, never dropped.
TEST(RunControlTimer, FaultInATickIsReported) {
  ProgramWindow h(PropofolProfile());
  h.confirm(Patient{});
  h.typeRate("10");
  h.form.session().run().OnTick(
      [](const BedsideTick&) { throw std::logic_error("No row for this tick"); });
  Ui(h.form).Timer3->setInterval(20);
  h.form.StartButtonClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h.fake.boxes.empty(); }, 5000));
  Ui(h.form).Timer3->setEnabled(false);
  ExpectGenericError(h.fake.boxes[0], "No row for this tick", PropofolProfile());
}

}  // namespace
}  // namespace velmora::testing
