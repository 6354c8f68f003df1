// Infusion-rate entry: the typed rate, its confirmation, the pending-change state and the
// reminder that recalls an unconfirmed change during a run.
#include "routines/routines.h"
#include "window/typed_input.h"
#include "window/unit1.h"
#include "window/widget_props.h"

namespace velmora {

namespace {

const QColor kPendingCueColour(255, 255, 0);

// True when a digit or a point comes before the exponent (or there is no exponent): the
// number rule reads "e5" as 0, but the text-to-number conversion refuses it.
bool HasMantissa(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  return i < text.size() && text[i] != u'e' && text[i] != u'E';
}

}  // namespace

void TForm1::InfRateEditChange() {
  SetEnabled(Changebutton, true);
  rateChangeState = 1;
  SetFontColour(Infratelabel, profile().rateHighlightColour);
  Infratelabel->repaint();
}

void TForm1::setRateExit() {
  if (rateChangeState != 0) showPendingCue(true);
}

void TForm1::InfRateEditKeyPress(int key, bool& consumed) {
  if (!IsEnterKey(key)) return;
  consumed = true;
  ChangebuttonClick();
}

bool TForm1::IsValidRateText(const QString& text) {
  const std::optional<double> value = ReadTypedNumber(text);
  return value && *value >= 0;
}

double TForm1::convertRateText(const QString& text) const {
  if (!HasMantissa(text)) throw ConversionError(text.toStdString());
  return ReadTypedNumber(text).value();  // already checked against the number rule
}

void TForm1::ChangebuttonClick() {
  const QString text = InfRateEdit->text();
  if (!IsValidRateText(text)) {
    confirmedRate = 0;
    // Never the text of a bad entry, so always a change: the rate is pending again.
    InfRateEdit->setText(QStringLiteral("0.0"));
    ShowInputError(QStringLiteral(
        "Infusion rate - data not valid. All infusion rates must be >=0 and numeric."));
    return;
  }
  confirmedRate = convertRateText(text);
  SetCaption(Infratelabel,
             profile().rateTextPrefix + FormatShortest(confirmedRate) + profile().rateTextSuffix);
  if (profile().rateLineTakesWindowColour) {
    SetBackgroundColour(Infratelabel, palette().color(QPalette::Base));
  }
  // A rewritten text (2.50 as 2.5) counts as an edit; the two steps after it clear it again.
  InfRateEdit->setText(FormatShortest(confirmedRate));
  SetEnabled(Changebutton, false);
  rateChangeState = 0;
  showPendingCue(false);
  trendRateConfirmed();
}

void TForm1::RateReminderStep() {
  if (rateChangeState > 1) {
    const MsgResult answer = ShowMessageBox(QStringLiteral("Confirm the rate change!"),
                                            currentCaption(), MsgButtons::OkCancel);
    if (answer == MsgResult::Ok) {
      ChangebuttonClick();
      rateChangeState = 0;
      return;
    }
  }
  if (rateChangeState == 1) rateChangeState = 2;
}

// A yellow face on the confirm button while a typed rate waits for confirmation; the caption
// stays black so that it remains readable.
void TForm1::showPendingCue(bool pending) {
  if (!profile().changeButtonPendingCue) return;
  QPalette palette = Changebutton->palette();
  palette.setColor(QPalette::Button,
                   pending ? kPendingCueColour : this->palette().color(QPalette::Button));
  Changebutton->setPalette(palette);
  Changebutton->setProperty("pendingCue", pending);
}

}  // namespace velmora
