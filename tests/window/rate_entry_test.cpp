// Rate entry: the check and confirmation of typed rates, the pending-change state with its
// reminder, the colours of the current-rate line and the pending cue on the confirm button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <deque>
#include <string>

#include "engine/limits.h"
#include "platform/faces.h"
#include "platform/formats.h"
#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"

namespace velmora::testing {
namespace {

const QString kBadRateMessage =
    "Infusion rate - data not valid. All infusion rates must be >=0 and numeric.";
const QColor kYellow(255, 255, 0);

class RateEntry : public EachProgram {
 protected:
  QString rateLine(const QString& number) const {
    return profile().rateTextPrefix + number + profile().rateTextSuffix;
  }
  void confirm(const QString& text) {
    Ui(form).InfRateEdit->setText(text);
    form.ChangebuttonClick();
  }
  // The end of a tick during a run: the reminder step, then what it left for after the tick. The
  // first one starts the session's run (the test is the timer) with the typed rate still waiting.
  void tickEnd() {
    if (!form.session().running()) {
      const int typed = form.session().run().rateChangeState();
      (void)form.session().Start(w.fake.monotonicMs(), {});
      if (typed > 0) form.session().RateTyped();
      if (typed > 1) (void)form.session().run().ReminderStep();
    }
    form.RateReminderStep();
    QCoreApplication::sendPostedEvents(&form);
  }
  void expectRefused(const QString& text, double keptRate, const QString& keptLine,
                     const QString& reason = QString()) {
    ASSERT_FALSE(w.fake.boxes.empty());
    EXPECT_EQ(w.fake.boxes.back().text, kBadRateMessage + reason);
    EXPECT_EQ(w.fake.boxes.back().caption, profile().inputErrorCaption);
    EXPECT_DOUBLE_EQ(form.session().run().confirmedRate(), keptRate) << "the model keeps its rate";
    EXPECT_EQ(Ui(form).Infratelabel->text(), keptLine) << "and the line says it";
    EXPECT_EQ(Ui(form).InfRateEdit->text(), text) << "the typed text stays for correction";
    EXPECT_TRUE(Ui(form).Changebutton->isEnabled());
    EXPECT_GE(form.session().run().rateChangeState(), 1) << "still pending";
  }
  QString aboveHardLimit() const {
    return " No pump gives more than " + FormatShortest(LimitsOf(profile().drug).rate.hard) + " " +
           profile().rateUnit + ".";
  }
  bool cueShown() const {
    return Ui(form).Changebutton->palette().color(QPalette::Button) == kYellow;
  }
  void leaveRateEdit(Qt::FocusReason reason = Qt::TabFocusReason) {
    QFocusEvent out(QEvent::FocusOut, reason);
    QApplication::sendEvent(Ui(form).InfRateEdit, &out);
  }

  ProgramWindow w{profile()};
  TForm1& form = w.form;
};

TEST_P(RateEntry, RewrittenRateLeavesNothingPending) {
  QTest::keyClicks(Ui(form).InfRateEdit, "\b2.50");
  ASSERT_EQ(Ui(form).InfRateEdit->text(), "2.50");
  EXPECT_TRUE(Ui(form).Changebutton->isEnabled());
  QTest::mouseClick(Ui(form).Changebutton, Qt::LeftButton);
  EXPECT_EQ(Ui(form).Infratelabel->text(), rateLine("2.5"));
  EXPECT_EQ(Ui(form).InfRateEdit->text(), "2.5");
  EXPECT_FALSE(Ui(form).Changebutton->isEnabled());
  EXPECT_EQ(form.session().run().rateChangeState(), 0);
  EXPECT_DOUBLE_EQ(form.session().run().confirmedRate(), 2.5);
}

TEST_P(RateEntry, EveryDifferentTextMarksTheRatePending) {
  confirm("1");
  ASSERT_EQ(form.session().run().rateChangeState(), 0);
  Ui(form).InfRateEdit->setText("1");  // the same text is no change
  EXPECT_EQ(form.session().run().rateChangeState(), 0);
  EXPECT_FALSE(Ui(form).Changebutton->isEnabled());
  Ui(form).InfRateEdit->setText("1.0");  // written by the program: a change
  EXPECT_EQ(form.session().run().rateChangeState(), 1);
  EXPECT_TRUE(Ui(form).Changebutton->isEnabled());
  confirm("1");
  QTest::keyClick(Ui(form).InfRateEdit, Qt::Key_5);  // typed
  EXPECT_EQ(form.session().run().rateChangeState(), 1);
  EXPECT_TRUE(Ui(form).Changebutton->isEnabled());
}

TEST_P(RateEntry, EnterConfirmsWhateverTheButtonState) {
  QTest::keyClicks(Ui(form).InfRateEdit, "\b0.25");
  QTest::keyClick(Ui(form).InfRateEdit, Qt::Key_Return);
  EXPECT_EQ(Ui(form).InfRateEdit->text(), "0.25");  // the Enter did not reach the edit
  EXPECT_EQ(Ui(form).Infratelabel->text(), rateLine("0.25"));
  EXPECT_DOUBLE_EQ(form.session().run().confirmedRate(), 0.25);
  // Again with nothing changed and the button disabled: the same value, nothing visible.
  ASSERT_FALSE(Ui(form).Changebutton->isEnabled());
  form.session().run().ConfirmRate(0, 9);  // shows that the confirmation ran again
  QTest::keyClick(Ui(form).InfRateEdit, Qt::Key_Enter);
  EXPECT_DOUBLE_EQ(form.session().run().confirmedRate(), 0.25);
  EXPECT_EQ(Ui(form).Infratelabel->text(), rateLine("0.25"));
  EXPECT_EQ(form.session().run().rateChangeState(), 0);
  EXPECT_TRUE(w.fake.boxes.empty());
}

TEST_P(RateEntry, RateCanBeConfirmedBeforeAnyPatient) {
  ASSERT_FALSE(Ui(form).StartButton->isEnabled());
  Ui(form).InfRateEdit->setText("6");
  QTest::keyClick(Ui(form).InfRateEdit, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(form.session().run().confirmedRate(), 6);
  EXPECT_EQ(Ui(form).Infratelabel->text(), rateLine("6"));
}

// Texts the model cannot take are refused in the input-error box, and nothing the model uses
// changes: a comma or a trailing blank, a text without a digit, a rate beyond the double range
// or one the model cannot compute.
TEST_P(RateEntry, RefusedTextChangesNothingTheModelUses) {
  struct Case {
    const char* text;
    QString reason;
  };
  const QString aboveHard = aboveHardLimit();
  const QString comma = " The decimal separator is the point: 7.5.";
  const Case cases[] = {
      {"6,5", comma},       {"12 ", {}},           {"-1", {}},
      {"e5", {}},           {"-e5", {}},           {"  e0", {}},
      {"1e400", aboveHard}, {"1e4932", aboveHard}, {"1e308", aboveHard},
  };
  struct Way {
    const char* name;
    void (*confirm)(TForm1&);
  };
  const Way ways[] = {
      {"click", [](TForm1& f) { QTest::mouseClick(Ui(f).Changebutton, Qt::LeftButton); }},
      {"Enter", [](TForm1& f) { QTest::keyClick(Ui(f).InfRateEdit, Qt::Key_Return); }},
  };
  for (const Way& way : ways) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.name) + " on '" + c.text + "'");
      ProgramWindow fresh(profile());
      fresh.confirm(Patient{});
      Ui(fresh.form).InfRateEdit->setText("0.5");
      fresh.form.ChangebuttonClick();
      const QString line = Ui(fresh.form).Infratelabel->text();
      Ui(fresh.form).InfRateEdit->setText(c.text);
      way.confirm(fresh.form);
      ASSERT_EQ(fresh.fake.boxes.size(), 1u);
      EXPECT_EQ(fresh.fake.boxes[0].text, kBadRateMessage + c.reason);
      EXPECT_EQ(fresh.fake.tones.size(), 2u);
      EXPECT_DOUBLE_EQ(fresh.form.session().run().confirmedRate(), 0.5);
      EXPECT_EQ(Ui(fresh.form).Infratelabel->text(), line);
      EXPECT_EQ(Ui(fresh.form).InfRateEdit->text(), c.text);
      EXPECT_EQ(fresh.form.session().run().rateChangeState(), 1);
      EXPECT_TRUE(Ui(fresh.form).Changebutton->isEnabled());
    }
  }
}

// The drug library's limits hold before a patient too: per kg, they need no weight.
TEST_P(RateEntry, RateAboveTheHardLimitIsRefusedBeforeAPatient) {
  const double hard = LimitsOf(profile().drug).rate.hard;
  const QString above = FormatShortest(hard * 1.001);
  Ui(form).InfRateEdit->setText(above);
  form.ChangebuttonClick();
  expectRefused(above, 0, "", aboveHardLimit());
  confirm(FormatShortest(hard));
  EXPECT_DOUBLE_EQ(form.session().run().confirmedRate(), hard) << "the limit itself, once asked";
  EXPECT_EQ(w.fake.boxes.size(), 2u);
}

// Above the soft limit the user is asked once; No keeps the rate the run has and the text waits.
// A rate of 65 typed for 6.5 is the slip this is for.
TEST_P(RateEntry, RateAboveTheSoftLimitIsAskedOnce) {
  const EntryLimit limit = LimitsOf(profile().drug).rate;
  const QString within = FormatShortest(limit.soft / 2);
  const QString slipped = FormatShortest(limit.soft * 5);  // the point one place off
  const QString unit = profile().rateUnit;
  struct Case {
    MsgResult answer;
    double rate;  // confirmed afterwards
  };
  for (const Case c :
       {Case{MsgResult::Cancel, limit.soft / 2}, Case{MsgResult::Ok, limit.soft * 5}}) {
    SCOPED_TRACE(c.answer == MsgResult::Ok ? "OK" : "Cancel");
    ProgramWindow fresh(profile());
    Ui(fresh.form).InfRateEdit->setText(within);
    fresh.form.ChangebuttonClick();
    ASSERT_TRUE(fresh.fake.boxes.empty()) << "within the soft limit nothing is asked";
    fresh.fake.boxAnswers = {c.answer};
    Ui(fresh.form).InfRateEdit->setText(slipped);
    QTest::keyClick(Ui(fresh.form).InfRateEdit, Qt::Key_Return);
    ASSERT_EQ(fresh.fake.boxes.size(), 1u);
    EXPECT_EQ(fresh.fake.boxes[0].text, "Set the rate to " + slipped + " " + unit +
                                            "? That is above " + FormatShortest(limit.soft) + " " +
                                            unit + ".");
    EXPECT_EQ(fresh.fake.boxes[0].buttons, MsgButtons::OkCancel);
    EXPECT_TRUE(fresh.fake.tones.empty()) << "a question, not an error";
    EXPECT_DOUBLE_EQ(fresh.form.session().run().confirmedRate(), c.rate);
    EXPECT_EQ(Ui(fresh.form).Infratelabel->text(), rateLine(FormatShortest(c.rate)));
    EXPECT_EQ(Ui(fresh.form).InfRateEdit->text(), slipped);
    EXPECT_EQ(Ui(fresh.form).Changebutton->isEnabled(), c.answer != MsgResult::Ok);
  }
}

TEST_P(RateEntry, ReminderComesAtTheSecondTickAfterAChange) {
  form.setWindowTitle("caption now");
  Ui(form).InfRateEdit->setText("0.3");
  ASSERT_EQ(form.session().run().rateChangeState(), 1);
  tickEnd();
  EXPECT_EQ(form.session().run().rateChangeState(), 2);
  EXPECT_TRUE(w.fake.boxes.empty());

  // Cancel: nothing changes, and the reminder comes back at every following tick.
  w.fake.boxAnswers = {MsgResult::Cancel, MsgResult::Cancel};
  tickEnd();
  tickEnd();
  ASSERT_EQ(w.fake.boxes.size(), 2u);
  EXPECT_EQ(w.fake.boxes[0].text, "Confirm the rate change!");
  EXPECT_EQ(w.fake.boxes[0].caption, "caption now");
  EXPECT_EQ(w.fake.boxes[0].buttons, MsgButtons::OkCancel);
  EXPECT_EQ(form.session().run().rateChangeState(), 2);
  EXPECT_DOUBLE_EQ(form.session().run().confirmedRate(), 0);

  // Typing again restarts the count.
  Ui(form).InfRateEdit->setText("0.35");
  tickEnd();
  EXPECT_EQ(w.fake.boxes.size(), 2u);
  EXPECT_EQ(form.session().run().rateChangeState(), 2);

  // OK confirms.
  tickEnd();
  ASSERT_EQ(w.fake.boxes.size(), 3u);
  EXPECT_EQ(form.session().run().rateChangeState(), 0);
  EXPECT_DOUBLE_EQ(form.session().run().confirmedRate(), 0.35);
  EXPECT_EQ(Ui(form).Infratelabel->text(), rateLine("0.35"));
  EXPECT_FALSE(Ui(form).Changebutton->isEnabled());

  // Nothing pending: ticks pass without a box.
  tickEnd();
  tickEnd();
  EXPECT_EQ(w.fake.boxes.size(), 3u);
}

// The reminder opens after the tick, never inside it, and one at a time: ticks that come while
// it is open (its modal loop serves them) open no second one.
TEST_P(RateEntry, ReminderOpensAfterTheTickAndOneAtATime) {
  Ui(form).InfRateEdit->setText("0.3");
  tickEnd();
  int ticksWhileOpen = 0;
  w.fake.whileBoxOpen = [&](const ShownBox&) {
    if (ticksWhileOpen++ < 3) tickEnd();
  };
  w.fake.boxAnswers = {MsgResult::Cancel};
  form.RateReminderStep();
  EXPECT_TRUE(w.fake.boxes.empty()) << "not inside the tick";
  QCoreApplication::sendPostedEvents(&form);
  EXPECT_EQ(w.fake.boxes.size(), 1u) << "ticks while it was open opened no other";
  w.fake.whileBoxOpen = nullptr;
  tickEnd();
  EXPECT_EQ(w.fake.boxes.size(), 2u) << "after Cancel it comes at the next tick";
}

// OK on a text that is still bad confirms nothing: the rate and its line stay, the text stays
// pending, and the reminder keeps coming until a good rate is confirmed.
TEST_P(RateEntry, ReminderAnsweredOkOnABadTextKeepsComing) {
  confirm("0.2");
  Ui(form).InfRateEdit->setText("0,25");
  tickEnd();
  tickEnd();
  const QString comma = kBadRateMessage + " The decimal separator is the point: 7.5.";
  ASSERT_EQ(w.boxTexts(), (std::vector<QString>{"Confirm the rate change!", comma}));
  expectRefused("0,25", 0.2, rateLine("0.2"), " The decimal separator is the point: 7.5.");
  EXPECT_EQ(form.session().run().rateChangeState(), 2);
  tickEnd();
  EXPECT_EQ(w.fake.boxes.size(), 4u) << "the reminder again, and its error";
  Ui(form).InfRateEdit->setText("0.25");
  tickEnd();
  tickEnd();
  EXPECT_DOUBLE_EQ(form.session().run().confirmedRate(), 0.25);
  EXPECT_EQ(form.session().run().rateChangeState(), 0);
}

TEST_P(RateEntry, CurrentRateLineColours) {
  const QColor face = form.palette().color(QPalette::Window);
  const QColor window = form.palette().color(QPalette::Base);
  Ui(form).InfRateEdit->setText("1");
  EXPECT_EQ(Ui(form).Infratelabel->palette().color(QPalette::WindowText),
            profile().rateHighlightColour);
  form.ChangebuttonClick();
  // Nothing sets the highlight back.
  EXPECT_EQ(Ui(form).Infratelabel->palette().color(QPalette::WindowText),
            profile().rateHighlightColour);
  if (profile().rateLineTakesWindowColour) {
    EXPECT_TRUE(Ui(form).Infratelabel->autoFillBackground());
    EXPECT_EQ(Ui(form).Infratelabel->palette().color(QPalette::Window), window);
  } else {
    EXPECT_FALSE(Ui(form).Infratelabel->autoFillBackground());
    EXPECT_EQ(Ui(form).Infratelabel->palette().color(QPalette::Window), face);
  }
}

TEST(RateEntryColours, PropofolLineTurnsRedRemifentanilStaysBlue) {
  ProgramWindow propofol(PropofolProfile());
  ProgramWindow remifentanil(RemifentanilProfile());
  for (ProgramWindow* w : {&propofol, &remifentanil}) Ui(w->form).InfRateEdit->setText("2");
  EXPECT_EQ(Ui(propofol.form).Infratelabel->palette().color(QPalette::WindowText),
            QColor(255, 0, 0));
  EXPECT_EQ(Ui(remifentanil.form).Infratelabel->palette().color(QPalette::WindowText),
            QColor(0, 0, 255));
}

TEST_P(RateEntry, PendingCueOnlyInTheRemifentanilProgram) {
  const bool cue = profile().changeButtonPendingCue;
  Ui(form).InfRateEdit->setText("2");
  leaveRateEdit();
  EXPECT_EQ(cueShown(), cue);
  // Stays while the change waits, also through a bad confirmation.
  Ui(form).InfRateEdit->setText("x");
  form.ChangebuttonClick();
  EXPECT_EQ(cueShown(), cue);
  // Gone once a rate is accepted.
  confirm("2");
  ASSERT_EQ(form.session().run().rateChangeState(), 0);
  EXPECT_FALSE(cueShown());
  EXPECT_EQ(Ui(form).Changebutton->palette().color(QPalette::Active, QPalette::ButtonText),
            QColor(0, 0, 0));
  // Leaving with nothing pending shows nothing.
  leaveRateEdit();
  EXPECT_FALSE(cueShown());
}

// The cue reads at 4.5:1 at least, also on the button greyed after Abort, until the next Start
// takes the typed rate (pale grey on yellow once made the caption unreadable).
TEST_P(RateEntry, PendingCueCaptionReadsEnabledOrNot) {
  if (!profile().changeButtonPendingCue) GTEST_SKIP() << "no cue in this program";
  for (const bool aborted : {false, true}) {
    SCOPED_TRACE(aborted ? "after Abort" : "during a run");
    ProgramWindow w(profile());
    w.confirm(Patient{});
    w.typeRate("1");
    w.start();
    Ui(w.form).InfRateEdit->setText("2");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(Ui(w.form).InfRateEdit, &out);
    if (aborted) w.abort();
    const QPushButton* button = Ui(w.form).Changebutton;
    ASSERT_EQ(button->palette().color(QPalette::Button), kYellow);
    const QPalette::ColorGroup group = button->isEnabled() ? QPalette::Active : QPalette::Disabled;
    EXPECT_EQ(button->isEnabled(), !aborted);
    EXPECT_GE(ContrastRatio(button->palette().color(group, QPalette::ButtonText),
                            button->palette().color(group, QPalette::Button)),
              4.5);
  }
}

TEST_P(RateEntry, PendingCueIgnoresTheWindowLosingActivation) {
  Ui(form).InfRateEdit->setText("2");
  leaveRateEdit(Qt::ActiveWindowFocusReason);
  EXPECT_FALSE(cueShown());
}

TEST_P(RateEntry, PendingCueFollowsRealFocus) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  Ui(form).InfRateEdit->setFocus();
  QTest::keyClicks(Ui(form).InfRateEdit, "1");
  QTest::keyClick(Ui(form).InfRateEdit, Qt::Key_Tab);
  EXPECT_EQ(form.focusWidget(), Ui(form).Changebutton);
  EXPECT_EQ(cueShown(), profile().changeButtonPendingCue);
  QTest::keyClick(Ui(form).Changebutton, Qt::Key_Space);
  EXPECT_FALSE(cueShown());
  EXPECT_EQ(Ui(form).Infratelabel->text(), rateLine("1"));
  form.hide();
}

INSTANTIATE_TEST_SUITE_P(Programs, RateEntry, ::testing::ValuesIn(kBothPrograms), ProgramName);

// Typing "0,1" during a run on a machine without a sound device once brought the tone's error
// box, the input-error box, then the reminder every 5 to 10 s, over the other box and while the
// rate was being typed again. One box at a time, and none under the user's keys.
TEST_P(RateEntry, NoBoxOverAnotherNorUnderTheTyping) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  h.typeRate("0.5");
  h.start();
  h.tick();
  h.fake.toneAnswers = std::deque<bool>(16, false);  // no sound device
  QLineEdit* edit = Ui(h.form).InfRateEdit;

  // The tone's failure is told once for the program's life; the input-error box still comes.
  int ticksInBox = 0;
  h.fake.whileBoxOpen = [&](const ShownBox& box) {
    if (box.caption != profile().inputErrorCaption) return;
    h.tick(3);  // ticks go on while the user reads the box: no reminder opens on top of it
    ticksInBox += 3;
  };
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, "0,1");
  QTest::keyClick(edit, Qt::Key_Return);
  h.fake.whileBoxOpen = nullptr;
  ASSERT_EQ(ticksInBox, 3);
  ASSERT_EQ(h.boxTexts(), (std::vector<QString>{profile().beepErrorText,
                                                kBadRateMessage + " The decimal separator is the "
                                                                  "point: 7.5."}));
  QTest::keyClick(edit, Qt::Key_Return);  // the same text refused again: no tone box this time
  ASSERT_EQ(h.fake.boxes.size(), 3u);
  EXPECT_EQ(h.fake.boxes[2].caption, profile().inputErrorCaption);

  // Keys in the field hold the reminder back for 5 s after the last one, even keys that change
  // no text; the rate waits, pending, and the reminder comes once the keys stop.
  ASSERT_EQ(h.form.session().run().rateChangeState(), 2) << "the ticks in the box counted it";
  QTest::keyClick(edit, Qt::Key_Home);
  h.tick();  // 5 s after the key
  EXPECT_EQ(h.fake.boxes.size(), 3u) << "not while typing";
  h.fake.boxAnswers = {MsgResult::Cancel};
  h.tick();
  ASSERT_EQ(h.fake.boxes.size(), 4u);
  EXPECT_EQ(h.fake.boxes[3].text, "Confirm the rate change!");

  // OK confirms a rate the program takes.
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, "0.1");
  h.tick();
  EXPECT_EQ(h.fake.boxes.size(), 4u) << "typed again: counted afresh";
  h.tick();
  ASSERT_EQ(h.fake.boxes.size(), 5u);
  EXPECT_EQ(h.fake.boxes[4].text, "Confirm the rate change!");
  EXPECT_DOUBLE_EQ(h.form.session().run().confirmedRate(), 0.1);
  EXPECT_EQ(h.form.session().run().rateChangeState(), 0);
  int toneBoxes = 0;
  for (const ShownBox& box : h.fake.boxes) toneBoxes += box.text == profile().beepErrorText;
  EXPECT_EQ(toneBoxes, 1);
}

}  // namespace
}  // namespace velmora::testing
