// Run control and clocks: Start, the 5-second model tick, Abort, the clock and the elapsed time.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "platform/accessible.h"
#include "platform/formats.h"
#include "platform/services.h"
#include "routines/routines.h"
#include "window/trend_window.h"
#include "window/unit1.h"
#include "window/widget_props.h"

namespace velmora {

namespace {

const QString kElapsedPrefix = QStringLiteral("Elapsed  ");
// What a figure reads that its label cannot show, or that no concentration can be.
const QString kFigureHigh = QStringLiteral("HIGH");
const QString kFigureInvalid = QStringLiteral("----");

// During a run the clock turns over just after each tick falls due. The tick writes the clock's
// texts with its figures, and the clock then finds them written: a tick costs no repaint, with
// its round trip to the X server, of its own.
constexpr int kClockAfterTickMs = 20;

double NowDays() {
  return ToDays(services().now());
}

}  // namespace

// A rate the program refuses starts nothing: the box says why and the text waits in the field.
void TForm1::StartButtonClick() {
  const std::optional<AcceptedRate> accepted =
      acceptTypedRate(QStringLiteral("The run has not started."));
  if (!accepted) return;
  const double rate = accepted->rate;
  // The rate confirmed with Start acts at Start, not the milliseconds later its turn comes.
  const std::int64_t startMs = services().monotonicMs();
  runStartDateTime_ = services().now();
  session_.ConfirmRate(startMs, rate, accepted->typed);  // before Start: it acts at Start
  const SessionChange started = session_.Start(startMs, recordStart());
  openCaseRecord();
  writeRecordLines(started.recordLines);
  markRunInProgress();
  showRunGoing();
  Timer3->setEnabled(true);
  resumePlan();  // from Start, as the run now is
  showConfirmedRate(rate, accepted->typed);
}

// The clock turns 20 ms after each second of the run, the elapsed time with it.
void TForm1::showRunGoing() {
  tickFailureReported_ = false;
  trendRunStarted();
  const std::int64_t elapsed = services().monotonicMs() - session_.startMs();
  Timer1->start(int(1000 - elapsed % 1000) + kClockAfterTickMs);
  SetEnabled(StartButton, false);
  startElapsedInStepWithClock();
  showBolusLine();
  showSyringeConcentration();  // kept for the run
  Label18->setText(kElapsedPrefix + DurationText(elapsed));
  showClock();
  SetEnabled(Changebutton, false);
}

// Every tick due by the clock is computed, in order: those missed while the program could not
// run (a busy machine, a suspended one) are caught up at once, so that what the window shows
// and logs is always for the time on the clock. Each tick's row is logged as it is computed.
void TForm1::Timer3Timer() {
  SetEnabled(AbortButton, false);
  // Abort comes back however the tick ends: an error reported from it must not lock the run in.
  const std::unique_ptr<QPushButton, void (*)(QPushButton*)> reenable(
      AbortButton, [](QPushButton* abort) { abort->setEnabled(true); });
  const SessionChange change = session_.Tick(services().monotonicMs());
  showTicks(change);
  SetEnabled(AbortButton, true);
  if (change.reminderDue) afterTick([this] { ShowRateReminder(); });
}

// The files first, then the screen: a row on the disk is never behind what the window shows.
void TForm1::showTicks(const SessionChange& change) {
  writeRecordLines(change.recordLines);
  LogRows(change.rows);
  // Not a rate the model cannot take but a fault of the program: the shell decides.
  if (change.fault && hooks_.engineFailed)
    hooks_.engineFailed(QString::fromStdString(*change.fault));
  if (!change.ticks.empty()) {
    showClock();
    showTickOutputs(change.ticks.back().concentrations);
    showSecondOutputs(change.ticks.back().second);
    if (trendWindow_ != nullptr) {
      for (const BedsideTick& tick : change.ticks) trendWindow_->addTick(tick);
    }
    followPlan();
    pushTrend();
    showGiven();
    followPartner();
  }
  // A failed tick keeps the last concentrations on show, greyed as no longer current.
  markConcentrationsStale(change.lastTickFailed);
  if (change.failedTicks > 0) showBolusLine();
  if (change.lastTickFailed) reportTickFailure();
}

void TForm1::reportTickFailure() {
  if (tickFailureReported_) return;
  tickFailureReported_ = true;
  afterTick([this] {
    ShowMessageBox(QStringLiteral("The model could not compute the concentrations at this rate. "
                                  "The figures shown in grey are from the last tick it could."),
                   currentCaption(), MsgButtons::Ok);
  });
}

void TForm1::AbortButtonClick() {
  if (!AgreeToEndRun()) return;
  resetConcentrationLabels();
  if (!Timer1->isActive()) Timer1->start();
  Label18->setText(kElapsedPrefix + DurationText(0));
  Timer2->stop();
  Timer3->setEnabled(false);
  writeRecordLines(session_.Abort(services().monotonicMs()).recordLines);
  closeCaseRecord();
  forgetRunMarker();
  showBolusLine();
  endPlan();
  pushTrend();  // a bolus no tick reached is no longer in its projections
  openPatientEntry();
  SetEnabled(Changebutton, false);
  showSyringeConcentration();  // a new run may take another
  showGiven();
  CloseDataLog();
}

void TForm1::Timer1Timer() {
  followNotificationArea();
  showClock();
  // Re-arming a running timer would shift its phase, so only set what is not already so.
  if (Timer1->interval() != 1000) Timer1->setInterval(1000);
  if (!Timer1->isActive()) Timer1->start();
}

// A text equal to the one shown costs nothing: whichever of the clock, the elapsed time's timer
// and the tick comes first in a second writes it, and the others find it written.
void TForm1::showClock() {
  const double now = NowDays();
  Label1->setText(ShortDateText(now));
  Label2->setText(LongTimeText(now));
  if (Timer2->isActive()) showElapsed();
}

void TForm1::Timer2Timer() {
  showElapsed();
  if (Timer2->interval() != 1000) Timer2->setInterval(1000);
}

// The elapsed time turns over with the clock's second, not a second of its own: two labels
// changing at two moments a second cost two repaints, each with a round trip to the X server.
// The clock writes it too, so that the two timers meeting in either order give one repaint.
void TForm1::startElapsedInStepWithClock() {
  const int untilClock = Timer1->isActive() ? Timer1->remainingTime() : -1;
  Timer2->start(untilClock > 0 ? untilClock : 1000);
}

// A duration on the monotonic clock: no wrap at a day, no jump when the clock is set.
void TForm1::showElapsed() {
  Label18->setText(kElapsedPrefix + DurationText(services().monotonicMs() - session_.startMs()));
}

void TForm1::afterTick(std::function<void()> step) {
  QMetaObject::invokeMethod(
      this, [guarded = Guarded(std::move(step))] { guarded(); }, Qt::QueuedConnection);
}

void TForm1::showTickOutputs(const TickConcentrations& c) {
  QLabel* const plasma[] = {Jameslabel, Humelabel, Hanlabel};
  QLabel* const effect[] = {James1label, Hume1label, Han1label};
  for (std::size_t i = 0; i < c.variantCount && i < std::size(plasma); ++i) {
    showFigure(plasma[i], c.plasma[i]);
    showFigure(effect[i], c.effect[i]);
  }
}

void TForm1::showSecondOutputs(const TickConcentrations& c) {
  if (c.variantCount == 0) return;
  showFigure(Eleveldlabel, c.plasma[0]);
  showFigure(Eleveld1label, c.effect[0]);
  showBis(c.effect[0]);
}

// A figure is shown whole or not at all: one wider than its label would lose its last digits
// (4.72303E10 read as 4.72303E1), so it reads as out of range instead.
void TForm1::showFigure(QLabel* label, double value) {
  const QString text = FormatFixed2(value);
  const bool fits = label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width();
  if (std::isfinite(value) && value >= 0 && fits) {
    SetReadingText(label, text);
  } else {
    SetReadingText(label, value > 0 ? kFigureHigh : kFigureInvalid);
  }
}

void TForm1::resetConcentrationLabels() {
  for (QLabel* label : figureLabels()) SetReadingText(label, QStringLiteral("0.00"));
  showBis(0);
  markConcentrationsStale(false);
}

// Stale values draw in the palette's disabled text: greyed, the figures still readable. A
// figure being read keeps the focus in the panel, which Qt would hand on to the next control.
void TForm1::markConcentrationsStale(bool stale) {
  if (stale && focusWidget() != Panel1 && inFigures(focusWidget())) {
    Panel1->setFocus(Qt::OtherFocusReason);
  }
  for (QLabel* label : figureLabels()) label->setEnabled(!stale);
  if (Bislabel != nullptr) Bislabel->setEnabled(!stale);
}

}  // namespace velmora
