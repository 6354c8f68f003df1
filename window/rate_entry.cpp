// Infusion-rate entry: the typed rate, its confirmation, the pending-change state and the
// reminder that recalls an unconfirmed change during a run.
#include <QApplication>
#include <QStringList>
#include <algorithm>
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

const QColor kPendingCueColour(255, 255, 0);
const QColor kPendingCueGreyedText(89, 89, 89);  // 6.5:1 on the yellow
const QString kRateNotComputable = QStringLiteral("The model cannot compute this rate.");
const QString kDecimalPointText = QStringLiteral("The decimal separator is the point: 7.5.");
const QString kMlPerHourNeedsPatient =
    QStringLiteral("A rate in ml/h needs the patient's weight: confirm the patient first.");
// Keys in the rate field this recently mean the user is typing there: a box now would take the
// next keys.
constexpr std::int64_t kTypingMs = 5000;

}  // namespace

void TForm1::InfRateEditChange() {
  SetEnabled(Changebutton, true);
  session_.RateTyped();
  SetFontColour(Infratelabel, profile().rateHighlightColour);
  Infratelabel->repaint();
}

void TForm1::setRateExit() {
  if (session_.rateWaits()) showPendingCue(true);
}

void TForm1::InfRateEditKeyPress(int key, bool& consumed) {
  lastRateKeyMs_ = services().monotonicMs();
  if (!IsEnterKey(key)) return;
  consumed = true;
  ChangebuttonClick();
}

void TForm1::ChangebuttonClick() {
  confirmTypedRate();
}

bool TForm1::confirmTypedRate() {
  const std::optional<AcceptedRate> accepted = acceptTypedRate(QString());
  if (accepted) applyConfirmedRate(*accepted);
  return accepted.has_value();
}

// The typed rate if the program takes it: a number of at least 0 that the model can compute,
// within the drug library's hard limit, and above its soft limit only once the user has said so.
// A refused text changes nothing the model uses: the rate and its line stay, and the text stays
// in the field, pending, so that the reminder keeps asking until a good rate is confirmed.
// `refusedToo` is said after the reason when the text is refused.
std::optional<TForm1::AcceptedRate> TForm1::acceptTypedRate(const QString& refusedToo) {
  const QString text = InfRateEdit->text();
  const auto refuse = [&](const QString& reason) -> std::optional<AcceptedRate> {
    QStringList why;
    if (!reason.isEmpty()) why << reason;
    if (!refusedToo.isEmpty()) why << refusedToo;
    refuseRate(why.join(u' '));
    return std::nullopt;
  };
  // In the drug's unit, or in ml/h at the run's syringe for the confirmed patient.
  const TypedEntryReading typed = ReadTypedRate(
      text.toStdString(), session_.syringe().concentrationPerMl.value_or(0),
      session_.hasPatient() ? session_.patient().weightKg : 0, KineticsOf(profile().drug));
  if (typed.error == TypedEntryError::BeyondRange) return refuse(RateAboveHardLimitText());
  if (typed.error == TypedEntryError::NoWeight) return refuse(kMlPerHourNeedsPatient);
  if (!typed.entry || !(typed.entry->value >= 0)) {
    return refuse(text.contains(u',') ? kDecimalPointText : QString());
  }
  const double rate = typed.entry->value;
  AcceptedRate accepted{rate, std::nullopt};
  if (typed.entry->unit != TypedUnit::DrugUnit) {
    accepted.typed = TypedAs{typed.entry->typed, std::string(typed.entry->unitText)};
  }
  const EntryLimit& limit = LimitsOf(profile().drug).rate;
  switch (session_.CheckRate(rate)) {
    case EntryCheck::AboveHard:
      return refuse(RateAboveHardLimitText());
    case EntryCheck::NotComputable:
      return refuse(kRateNotComputable);
    case EntryCheck::AboveSoft:
      if (ShowMessageBox(QStringLiteral("Set the rate to ") + FormatShortest(rate) + u' ' +
                             profile().rateUnit + QStringLiteral("? That is above ") +
                             FormatShortest(limit.soft) + u' ' + profile().rateUnit + u'.',
                         currentCaption(), MsgButtons::OkCancel) != MsgResult::Ok) {
        return std::nullopt;  // the user's own No: the field keeps the text, nothing else changes
      }
      break;
    case EntryCheck::Ok:
      break;
  }
  return accepted;
}

QString TForm1::RateAboveHardLimitText() const {
  return QStringLiteral("No pump gives more than ") +
         FormatShortest(LimitsOf(profile().drug).rate.hard) + u' ' + profile().rateUnit + u'.';
}

void TForm1::applyConfirmedRate(const AcceptedRate& accepted) {
  const SessionChange change =
      session_.ConfirmRate(services().monotonicMs(), accepted.rate, accepted.typed);
  writeRecordLines(change.recordLines);
  showConfirmedRate(accepted.rate, accepted.typed);
}

void TForm1::showConfirmedRate(double rate, const std::optional<TypedAs>& typed) {
  SetCaption(Infratelabel, rateLineText(rate, typed));
  if (profile().rateLineTakesWindowColour) {
    SetBackgroundColour(Infratelabel, palette().color(QPalette::Base));
  }
  // A rewritten text (2.50 as 2.5) counts as an edit; the two steps after it clear it again.
  InfRateEdit->setText(typed ? FormatShortest(typed->value) + u' ' +
                                   QString::fromStdString(typed->unit)
                             : FormatShortest(rate));
  SetEnabled(Changebutton, false);
  session_.RateSettled();
  showPendingCue(false);
  showPlan();  // a due step confirmed is no longer due
  trendRateConfirmed();
  showGiven();
}

void TForm1::refuseRate(const QString& reason) {
  SetEnabled(Changebutton, true);
  session_.RateRefused();
  QString message =
      QStringLiteral("Infusion rate - data not valid. All infusion rates must be >=0 and numeric.");
  if (!reason.isEmpty()) message += u' ' + reason;
  ShowInputError(message);
}

void TForm1::RateReminderStep() {
  if (session_.run().ReminderStep()) afterTick([this] { ShowRateReminder(); });
}

// Never over another box, nor while the user types in the rate field: the state stays, so a
// later tick asks again.
void TForm1::ShowRateReminder() {
  if (reminderOpen_ || !session_.reminderDue() || !session_.running()) return;
  if (MessageBoxesOpen() > 0 || QApplication::activeModalWidget() != nullptr) return;
  if (lastRateKeyMs_ && services().monotonicMs() - *lastRateKeyMs_ <= kTypingMs) return;
  reminderOpen_ = true;
  MsgResult answer = MsgResult::Cancel;
  try {
    answer = ShowMessageBox(QStringLiteral("Confirm the rate change!"), currentCaption(),
                            MsgButtons::OkCancel);
  } catch (...) {
    reminderOpen_ = false;
    throw;
  }
  reminderOpen_ = false;
  if (answer == MsgResult::Ok) confirmTypedRate();
}

// A yellow face on the confirm button while a typed rate waits for confirmation; the caption
// stays black so that it remains readable, and greyed (before Start) a grey dark enough to
// read on the yellow.
void TForm1::showPendingCue(bool pending) {
  if (!profile().changeButtonPendingCue) return;
  QPalette palette = Changebutton->palette();
  palette.setColor(QPalette::Button,
                   pending ? kPendingCueColour : this->palette().color(QPalette::Button));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                   pending ? kPendingCueGreyedText
                           : this->palette().color(QPalette::Disabled, QPalette::ButtonText));
  Changebutton->setPalette(palette);
  Changebutton->setProperty("pendingCue", pending);
}

}  // namespace velmora
