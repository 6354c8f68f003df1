// Run control and clocks: Start, the 5-second model tick, Abort, the clock and the elapsed time.
#include <algorithm>

#include "platform/formats.h"
#include "platform/services.h"
#include "routines/routines.h"
#include "window/unit1.h"
#include "window/widget_props.h"

namespace velmora {

namespace {

const QString kElapsedPrefix = QStringLiteral("Elapsed  ");
// The model's tick, whatever interval the timer that prompts it has.
constexpr std::int64_t kTickMs = 5000;

double NowDays() {
  return ToDays(services().now());
}

}  // namespace

void TForm1::StartButtonClick() {
  runStartMs = services().monotonicMs();
  ticksDone = 0;
  rateChanges_.clear();
  tickRate_ = confirmedRate;
  tickFailureReported_ = false;
  ResetModelRun(modelRun);
  trendRunStarted();
  Timer3->setEnabled(true);
  SetEnabled(StartButton, false);
  Timer2->start();
  runStartDateTime = services().now();
  runStartTime = ToDays(runStartDateTime);
  Label18->setText(kElapsedPrefix + DurationText(0));
  SetEnabled(Changebutton, false);
  rateChangeState = 0;
  // A refused text leaves the rate as it was and stays pending, to be confirmed during the run;
  // a line left empty by it says what the run goes at.
  if (!confirmTypedRate() && Infratelabel->text().isEmpty()) {
    SetCaption(Infratelabel,
               profile().rateTextPrefix + FormatShortest(confirmedRate) + profile().rateTextSuffix);
  }
}

// Every tick due by the clock is computed, in order: those missed while the program could not
// run (a busy machine, a suspended one) are caught up at once, so that what the window shows
// and logs is always for the time on the clock.
void TForm1::Timer3Timer() {
  SetEnabled(AbortButton, false);
  const std::int64_t dueByClock = (services().monotonicMs() - runStartMs) / kTickMs;
  const std::int64_t due = std::max(ticksDone + 1, dueByClock);
  bool shown = false;
  bool failed = false;
  while (ticksDone < due) {
    failed = !computeTick(++ticksDone);
    shown = shown || !failed;
  }
  if (shown) {
    showTickOutputs(loggedTick.outputs);
    pushTrend();
  }
  // A failed tick keeps the last concentrations on show, greyed as no longer current.
  markConcentrationsStale(failed);
  SetEnabled(AbortButton, true);
  if (failed) reportTickFailure();
  RateReminderStep();
}

bool TForm1::computeTick(std::int64_t tick) {
  const PatientRecord patient = tickPatient();
  const double rate = rateForTick(tick);
  try {
    loggedTick = {
        tick, rate,
        AdvanceModelRun(modelRun, profile().model, patient, rate, profile().ratePerMinuteFactor)};
  } catch (const IntegrationFailure& failure) {
    // Not a rate the model cannot take but a fault of the program: the shell decides.
    if (hooks_.engineFailed) hooks_.engineFailed(QString::fromUtf8(failure.what()));
    return false;
  } catch (...) {
    return false;  // the run's state is as before this tick
  }
  trendTick(patient, rate);
  LogTick();
  return true;
}

// The gender is whatever the button says at this tick.
PatientRecord TForm1::tickPatient() const {
  PatientRecord patient = confirmedPatient;
  patient.isMale = isMale();
  return patient;
}

// The rate confirmed at the moment the tick stands for.
double TForm1::rateForTick(std::int64_t tick) {
  const std::int64_t standsFor = runStartMs + tick * kTickMs;
  auto change = rateChanges_.begin();
  for (; change != rateChanges_.end() && change->ms <= standsFor; ++change)
    tickRate_ = change->rate;
  rateChanges_.erase(rateChanges_.begin(), change);
  return tickRate_;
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
  resetConcentrationLabels();
  if (!Timer1->isActive()) Timer1->start();
  Label18->setText(kElapsedPrefix + DurationText(0));
  Timer2->stop();
  Timer3->setEnabled(false);
  openPatientEntry();
  SetEnabled(Changebutton, false);
  CloseDataLog();
}

void TForm1::Timer1Timer() {
  const double now = NowDays();
  Label1->setText(ShortDateText(now));
  Label2->setText(LongTimeText(now));
  // Re-arming a running timer would shift its phase, so only set what is not already so.
  if (Timer1->interval() != 1000) Timer1->setInterval(1000);
  if (!Timer1->isActive()) Timer1->start();
}

// A duration on the monotonic clock: no wrap at a day, no jump when the clock is set.
void TForm1::Timer2Timer() {
  Label18->setText(kElapsedPrefix + DurationText(services().monotonicMs() - runStartMs));
}

void TForm1::afterTick(std::function<void()> step) {
  QMetaObject::invokeMethod(
      this, [guarded = Guarded(std::move(step))] { guarded(); }, Qt::QueuedConnection);
}

void TForm1::showTickOutputs(const TickOutputs& outputs) {
  Jameslabel->setText(FormatFixed2(outputs.jamesPlasma));
  James1label->setText(FormatFixed2(outputs.jamesEffect));
  Humelabel->setText(FormatFixed2(outputs.humePlasma));
  Hume1label->setText(FormatFixed2(outputs.humeEffect));
  Hanlabel->setText(FormatFixed2(outputs.janmahasatianPlasma));
  Han1label->setText(FormatFixed2(outputs.janmahasatianEffect));
}

void TForm1::resetConcentrationLabels() {
  for (QLabel* label : {Jameslabel, James1label, Humelabel, Hume1label, Hanlabel, Han1label}) {
    label->setText(QStringLiteral("0.00"));
  }
  markConcentrationsStale(false);
}

// Stale values draw in the palette's disabled text: greyed, the figures still readable.
void TForm1::markConcentrationsStale(bool stale) {
  for (QLabel* label : {Jameslabel, James1label, Humelabel, Hume1label, Hanlabel, Han1label}) {
    label->setEnabled(!stale);
  }
}

}  // namespace velmora
