// Bolus entry: the amount as drawn up in the syringe, given at the moment it is given (or at
// Start), and the line that says what the model was last given and when.
#include <cmath>

#include "engine/limits.h"
#include "platform/formats.h"
#include "platform/services.h"
#include "routines/routines.h"
#include "window/trend_window.h"
#include "window/typed_input.h"
#include "window/unit1.h"
#include "window/widget_props.h"

namespace velmora {

namespace {

// "2", "1.73", "0.5": two decimals at most, no trailing zeros. An absurd amount the model can
// still compute reads in the dose's own general form rather than as hundreds of digits.
QString PerKgText(double perKg) {
  if (perKg >= 1e15) return FormatShortest(perKg);
  QString text = QString::number(perKg, 'f', 2);
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text;
}

}  // namespace

QString TForm1::bolusAmountText(double dose) const {
  const QString unit = profile().doseUnit;
  return FormatShortest(dose) + u' ' + unit + QStringLiteral(" (") +
         PerKgText(dose / confirmedPatient.weightKg) + u' ' + unit + QStringLiteral("/kg)");
}

void TForm1::BolusEditKeyPress(int key, bool& consumed) {
  if (!IsEnterKey(key)) return;
  consumed = true;
  GiveBolusClick();
}

// A refused amount changes nothing: the text stays for the user to mend. Above the drug
// library's soft limit per kg the user confirms the amount once more; above its hard limit it is
// refused.
void TForm1::GiveBolusClick() {
  const QString text = BolusEdit->text();
  const QString notComputable = QStringLiteral("The model cannot compute this bolus.");
  const EntryLimit& limit = LimitsOf(profile().drug).bolusPerKg;
  const NumberReading typed = ReadTypedNumber(text);
  if (typed.kind == NumberReading::Kind::BeyondDoubleRange) {
    refuseBolus(bolusAboveHardLimitText());
    return;
  }
  const std::optional<double> dose = typed.number();
  if (!dose || !(*dose > 0)) {
    refuseBolus(text.contains(u',') ? QStringLiteral("The decimal separator is the point: 7.5.")
                                    : QString());
    return;
  }
  const PatientRecord patient = tickPatient();
  const LimitVerdict verdict = CheckLimit(limit, *dose / patient.weightKg);
  if (verdict == LimitVerdict::AboveHard) {
    refuseBolus(bolusAboveHardLimitText());
    return;
  }
  if (!bedside.BolusComputes(*dose, patient)) {
    refuseBolus(notComputable);
    return;
  }
  if (verdict == LimitVerdict::AboveSoft &&
      ShowMessageBox(QStringLiteral("Give ") + bolusAmountText(*dose) + u'?', currentCaption(),
                     MsgButtons::OkCancel) != MsgResult::Ok) {
    return;
  }
  giveBolus(*dose);
}

QString TForm1::bolusAboveHardLimitText() const {
  const QString unit = profile().doseUnit;
  return QStringLiteral("A bolus above ") +
         FormatShortest(LimitsOf(profile().drug).bolusPerKg.hard) + u' ' + unit +
         QStringLiteral("/kg is refused.");
}

void TForm1::refuseBolus(const QString& reason) {
  QString message = QStringLiteral("Bolus - data not valid. A bolus must be >0 and numeric.");
  if (!reason.isEmpty()) message += u' ' + reason;
  ShowInputError(message);
}

// Given after the box, if one was asked: the bolus acts at the moment of the answer.
void TForm1::giveBolus(double dose) {
  const std::int64_t at = bedside.GiveBolus(services().monotonicMs(), dose);
  if (bedside.running()) recordCaseEvent(CaseEventKind::Bolus, at, dose);
  const std::int64_t tick = at / kBedsideTickMs + 1;
  const bool sameMoment =
      shownBolus_.dose > 0 && shownBolus_.atMs == at && shownBolus_.atStart == !Timer3->enabled();
  shownBolus_ = {tick, sameMoment ? shownBolus_.dose + dose : dose, !Timer3->enabled(), at};
  // Cleared, so that a second Enter gives nothing twice.
  BolusEdit->clear();
  showBolusLine();
  const TrendWindow::RefreshHold drawOnce(trendWindow);
  showPlan();
  pushTrend();  // its projections include the bolus at once
}

// "Bolus 140 mg (2 mg/kg) at 10:21:05": the time it was given, at which the model gives it;
// Start for one given before the run.
void TForm1::showBolusLine() {
  if (shownBolus_.dose <= 0) {
    SetCaption(Bolusline, QString());
    return;
  }
  const QString when = shownBolus_.atStart
                           ? QStringLiteral("Start")
                           : LongTimeText(ToDays(runStartDateTime.addMSecs(shownBolus_.atMs)));
  SetCaption(Bolusline, QStringLiteral("Bolus ") + bolusAmountText(shownBolus_.dose) +
                            QStringLiteral(" at ") + when);
}

// At Start a bolus given before it is given now; at Abort one not yet reached is not given.
void TForm1::bolusRunStarted() {
  if (!shownBolus_.atStart) return;
  shownBolus_.atStart = false;
  showBolusLine();
}

// A tick that failed passed its bolus on to the next one's start: the line names that time.
void TForm1::bolusTicked() {
  if (shownBolus_.dose <= 0 || shownBolus_.atStart) return;
  if (shownBolus_.tick <= bedside.lastTick().index) return;  // given
  const std::int64_t next = bedside.ticksDone() + 1;
  if (shownBolus_.tick >= next) return;
  shownBolus_.tick = next;
  shownBolus_.atMs = (next - 1) * kBedsideTickMs;
  showBolusLine();
}

void TForm1::bolusRunStopped() {
  // Only a tick that computed gave it: a failed one counts as done but passed it on.
  if (shownBolus_.tick > bedside.lastTick().index || shownBolus_.atStart) shownBolus_ = {};
  showBolusLine();
}

void TForm1::enableBolusEntry(bool enabled) {
  SetEnabled(BolusEdit, enabled);
  SetEnabled(BolusButton, enabled);
}

}  // namespace velmora
