// Run control and clocks: Start, the 5-second model tick, Abort, the clock and the elapsed time.
#include "platform/formats.h"
#include "platform/services.h"
#include "window/unit1.h"

namespace velmora {

namespace {

const QString kElapsedPrefix = QStringLiteral("Elapsed  ");

double NowDays() {
  return ToDays(services().now());
}

}  // namespace

void TForm1::StartButtonClick() {
  ResetModelRun();
  trendRunStarted();
  Timer3->setEnabled(true);
  SetEnabled(StartButton, false);
  Timer2->start();
  runStartTime = NowDays();
  Label18->setText(kElapsedPrefix + LongTimeText(0));
  // The two programs confirm the standing rate in different orders; they differ only when the
  // rate text is bad (see the profile's flag).
  if (profile().startDisablesChangeFirst) {
    SetEnabled(Changebutton, false);
    ChangebuttonClick();
    rateChangeState = 0;
  } else {
    rateChangeState = 0;
    ChangebuttonClick();
    SetEnabled(Changebutton, false);
  }
}

void TForm1::Timer3Timer() {
  SetEnabled(AbortButton, false);
  try {
    PatientRecord patient = confirmedPatient;
    patient.isMale = isMale();  // the gender is whatever the button says at this tick
    const TickOutputs outputs =
        AdvanceModelRun(profile().model, patient, confirmedRate, profile().ratePerMinuteFactor);
    showTickOutputs(outputs);
    markConcentrationsStale(false);
    trendTick(patient);
    if (profile().abortEnabledBeforeLogging) {
      SetEnabled(AbortButton, true);
      LogTick();
    } else {
      LogTick();
      SetEnabled(AbortButton, true);
    }
  } catch (...) {
    // A failed tick keeps the last concentrations on show, greyed as no longer current, and the
    // user must never lose the means to stop the run. The timer discards the error itself.
    markConcentrationsStale(true);
    SetEnabled(AbortButton, true);
    throw;
  }
  RateReminderStep();
}

void TForm1::AbortButtonClick() {
  resetConcentrationLabels();
  if (!Timer1->isActive()) Timer1->start();
  Label18->setText(kElapsedPrefix + LongTimeText(0));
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

void TForm1::Timer2Timer() {
  Label18->setText(kElapsedPrefix + LongTimeText(NowDays() - runStartTime));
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
