// Bolus entry: the amount as drawn up in the syringe, given at the moment it is given (or at
// Start), and the line that says what the model was last given and when.
#include <cmath>

#include "engine/limits.h"
#include "engine/typed_entry.h"
#include "platform/formats.h"
#include "platform/services.h"
#include "routines/routines.h"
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
         PerKgText(dose / session_.patient().weightKg) + u' ' + unit + QStringLiteral("/kg)");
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
  // In the drug's dose unit, or in ml of the run's syringe.
  const TypedEntryReading typed =
      ReadTypedBolus(text.toStdString(), session_.syringe().concentrationPerMl.value_or(0),
                     KineticsOf(profile().drug));
  if (typed.error == TypedEntryError::BeyondRange) {
    refuseBolus(bolusAboveHardLimitText());
    return;
  }
  const std::optional<double> dose = typed.entry ? std::optional(typed.entry->value) : std::nullopt;
  if (!dose || !(*dose > 0)) {
    refuseBolus(text.contains(u',') ? QStringLiteral("The decimal separator is the point: 7.5.")
                                    : QString());
    return;
  }
  std::optional<TypedAs> typedAs;
  if (typed.entry->unit != TypedUnit::DrugUnit) {
    typedAs = TypedAs{typed.entry->typed, std::string(typed.entry->unitText)};
  }
  switch (session_.CheckBolus(*dose)) {
    case EntryCheck::AboveHard:
      refuseBolus(bolusAboveHardLimitText());
      return;
    case EntryCheck::NotComputable:
      refuseBolus(notComputable);
      return;
    case EntryCheck::AboveSoft:
      if (ShowMessageBox(QStringLiteral("Give ") + bolusAmountText(*dose) + u'?', currentCaption(),
                         MsgButtons::OkCancel) != MsgResult::Ok) {
        return;
      }
      break;
    case EntryCheck::Ok:
      break;
  }
  giveBolus(*dose, typedAs);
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
void TForm1::giveBolus(double dose, const std::optional<TypedAs>& typed) {
  writeRecordLines(session_.GiveBolus(services().monotonicMs(), dose, typed).recordLines);
  // Cleared, so that a second Enter gives nothing twice.
  BolusEdit->clear();
  showBolusLine();
  showPlan();
  pushTrend();  // its projections include the bolus at once
  showGiven();
}

// "Bolus 140 mg (2 mg/kg) at 10:21:05": the time it was given, at which the model gives it;
// Start for one given before the run.
void TForm1::showBolusLine() {
  const BolusLine& line = session_.bolusLine();
  if (line.dose <= 0) {
    SetCaption(Bolusline, QString());
    return;
  }
  const QString when = line.atStart ? QStringLiteral("Start")
                                    : LongTimeText(ToDays(runStartDateTime_.addMSecs(line.atMs)));
  SetCaption(Bolusline,
             QStringLiteral("Bolus ") + bolusAmountText(line.dose) + QStringLiteral(" at ") + when);
}

void TForm1::enableBolusEntry(bool enabled) {
  SetEnabled(BolusEdit, enabled);
  SetEnabled(BolusButton, enabled);
}

}  // namespace velmora
