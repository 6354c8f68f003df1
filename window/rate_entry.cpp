// Infusion-rate entry: the typed rate, its confirmation, the pending-change state and the
// reminder that recalls an unconfirmed change during a run.
#include <QApplication>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "engine/limits.h"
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
  const std::optional<double> rate = acceptTypedRate(QString());
  if (rate) applyConfirmedRate(*rate);
  return rate.has_value();
}

// The typed rate if the program takes it: a number of at least 0 that the model can compute,
// within the drug library's hard limit, and above its soft limit only once the user has said so.
// A refused text changes nothing the model uses: the rate and its line stay, and the text stays
// in the field, pending, so that the reminder keeps asking until a good rate is confirmed.
// `refusedToo` is said after the reason when the text is refused.
std::optional<double> TForm1::acceptTypedRate(const QString& refusedToo) {
  const QString text = InfRateEdit->text();
  const auto refuse = [&](const QString& reason) -> std::optional<double> {
    QStringList why;
    if (!reason.isEmpty()) why << reason;
    if (!refusedToo.isEmpty()) why << refusedToo;
    refuseRate(why.join(u' '));
    return std::nullopt;
  };
  const NumberReading typed = ReadTypedNumber(text);
  if (typed.kind == NumberReading::Kind::BeyondDoubleRange) {
    return refuse(RateAboveHardLimitText());
  }
  if (!typed.IsNumber() || !(typed.value >= 0)) {
    return refuse(text.contains(u',') ? kDecimalPointText : QString());
  }
  const double rate = typed.value;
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
  return rate;
}

QString TForm1::RateAboveHardLimitText() const {
  return QStringLiteral("No pump gives more than ") +
         FormatShortest(LimitsOf(profile().drug).rate.hard) + u' ' + profile().rateUnit + u'.';
}

void TForm1::applyConfirmedRate(double rate) {
  const SessionChange change = session_.ConfirmRate(services().monotonicMs(), rate);
  writeRecordLines(change.recordLines);
  showConfirmedRate(rate);
}

void TForm1::showConfirmedRate(double rate) {
  SetCaption(Infratelabel,
             profile().rateTextPrefix + FormatShortest(rate) + profile().rateTextSuffix);
  if (profile().rateLineTakesWindowColour) {
    SetBackgroundColour(Infratelabel, palette().color(QPalette::Base));
  }
  // A rewritten text (2.50 as 2.5) counts as an edit; the two steps after it clear it again.
  InfRateEdit->setText(FormatShortest(rate));
  SetEnabled(Changebutton, false);
  session_.RateSettled();
  showPendingCue(false);
  showPlan();  // a due step confirmed is no longer due
  trendRateConfirmed();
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
