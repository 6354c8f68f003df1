// Patient entry: the three numbers and the gender, checked and confirmed; the input-error box
// with its two warning tones.
#include <QStringList>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/limits.h"
#include "routines/routines.h"
#include "window/typed_input.h"
#include "window/unit1.h"
#include "window/widget_props.h"

namespace velmora {

namespace {

const QString kMale = QStringLiteral("Male");
const QString kFemale = QStringLiteral("Female");

// Absurd body sizes can push the measures past the double range; they are refused the way the
// number store refuses them.
double Finite(double value) {
  if (!std::isfinite(value)) throw FloatingPointOverflow();
  return value;
}

// `why` is empty or sentences that say why beyond the rule.
QString PatientErrorMessage(unsigned fields, const QString& why) {
  static const char* const kParts[] = {
      "",      "Height. ",       "Weight. ",       "Height & Weight. ",
      "Age. ", "Height & Age. ", "Weight & Age. ", "Height, Weight & Age. "};
  QString message = QStringLiteral("Error in ") + QString::fromLatin1(kParts[fields & 7]) +
                    QStringLiteral("All inputs must be >= 0 and numeric.");
  if (!why.isEmpty()) message += QLatin1Char(' ') + why;
  return message;
}

struct BodySizeTexts {
  QString james, hume, janmahasatian, bmi;
};

BodySizeTexts BodySizeTextsFor(const PatientRecord& p, const QString& janmahasatianPrefix) {
  const BodySize size = BodySizeOf(p);
  return {QStringLiteral("LBM (James) = ") + FormatShortGeneral(Finite(size.lbmKg[0])),
          QStringLiteral("LBM (Hume) = ") + FormatShortGeneral(Finite(size.lbmKg[1])),
          janmahasatianPrefix + FormatShortGeneral(Finite(size.lbmKg[2])),
          QStringLiteral("BMI (kg/m2) = ") + FormatShortGeneral(Finite(size.bmi))};
}

}  // namespace

void TForm1::AgeEditKeyPress(int key, bool& consumed) {
  if (!IsEnterKey(key)) return;
  consumed = true;
  HeightEdit->setFocus(Qt::TabFocusReason);
}

void TForm1::HeightEditKeyPress(int key, bool& consumed) {
  if (!IsEnterKey(key)) return;
  consumed = true;
  WeightEdit->setFocus(Qt::TabFocusReason);
}

void TForm1::WeightEditKeyPress(int key, bool& consumed) {
  if (!IsEnterKey(key)) return;
  consumed = true;
  Genderbutton->setFocus(Qt::TabFocusReason);
}

void TForm1::GenderbuttonClick() {
  Genderbutton->setText(Genderbutton->text() == kMale ? kFemale : kMale);
}

bool TForm1::isMale() const {
  return Genderbutton->text() == kMale;
}

void TForm1::ConfirmPatientClick() {
  const NumberReading height = ReadTypedNumber(HeightEdit->text());
  const NumberReading weight = ReadTypedNumber(WeightEdit->text());
  const NumberReading age = ReadTypedNumber(AgeEdit->text());
  // A number no double can hold stops the confirmation with the overflow error, which the
  // generic report shows, before any refusal of the other fields.
  for (const NumberReading* read : {&height, &weight, &age}) {
    if (read->kind == NumberReading::Kind::BeyondDoubleRange) throw FloatingPointOverflow();
  }
  // A text that is no number counts as bad; the shared checks say what else is.
  const double kUnread = std::numeric_limits<double>::quiet_NaN();
  const PatientRecord patient{age.ValueOr(kUnread), height.ValueOr(kUnread),
                              weight.ValueOr(kUnread), isMale()};
  // Every measure and the model are computed before anything changes, so a patient that
  // overflows or that a row cannot describe leaves the window as it was.
  const std::optional<PatientRefusal> refusal = session_.ConfirmPatient(patient);
  if (refusal) {
    ShowInputError(PatientErrorMessage(refusal->fields, QString::fromStdString(refusal->reason)));
    return;
  }
  showConfirmedPatient();
  OpenDataLog();
  resumePlan();  // for this patient
}

// The body sizes of the patient confirmed, and the entry locked on them.
void TForm1::showConfirmedPatient() {
  const PatientRecord& patient = session_.patient();
  Genderbutton->setText(patient.isMale ? kMale : kFemale);
  const BodySizeTexts texts = BodySizeTextsFor(patient, profile().janmahasatianLbmPrefix);
  SetCaption(Label8, texts.james);
  SetCaption(Label9, texts.hume);
  SetCaption(Label10, texts.janmahasatian);
  SetCaption(BMIlabel, texts.bmi);
  SetCaption(FFMlabel,
             QStringLiteral("FFM (Al-Sallami) = ") +
                 FormatShortGeneral(FatFreeMassAlSallami(patient.isMale, patient.heightMetres,
                                                         patient.weightKg, patient.ageYears)));
  lockPatientEntry();
  tellPartner();
}

// The edits show the numbers as stored, so that after Abort the same patient confirms again.
void TForm1::lockPatientEntry() {
  HeightEdit->setText(FormatShortest(session_.patient().heightMetres));
  SetEnabled(HeightEdit, false);
  AgeEdit->setText(FormatShortest(session_.patient().ageYears));
  SetEnabled(AgeEdit, false);
  WeightEdit->setText(FormatShortest(session_.patient().weightKg));
  SetEnabled(WeightEdit, false);
  SetEnabled(Genderbutton, false);
  SetEnabled(StartButton, true);
  SetEnabled(ConfirmPatient, false);
  if (Opioidbutton != nullptr) SetEnabled(Opioidbutton, false);
  enableBolusEntry(true);
}

void TForm1::openPatientEntry() {
  SetEnabled(HeightEdit, true);
  SetEnabled(AgeEdit, true);
  SetEnabled(WeightEdit, true);
  SetEnabled(Genderbutton, true);
  SetEnabled(StartButton, false);
  SetEnabled(ConfirmPatient, true);
  if (Opioidbutton != nullptr) SetEnabled(Opioidbutton, true);
  enableBolusEntry(false);
}

// Eleveld propofol with or without opioids; chosen with the patient, before the run.
void TForm1::OpioidbuttonClick() {
  if (!session_.secondModel()) return;
  EleveldPropofolOptions options = session_.secondModel()->eleveldPropofol;
  options.opioids = !options.opioids;
  session_.SetSecondModelOptions(options);
  showOpioids();
  makePlan(false);
}

void TForm1::showOpioids() {
  if (Opioidbutton == nullptr || !session_.secondModel()) return;
  Opioidbutton->setText(session_.secondModel()->eleveldPropofol.opioids
                            ? QStringLiteral("with &opioids")
                            : QStringLiteral("no &opioids"));
}

void TForm1::ShowInputError(const QString& message) {
  BeepTone(150, 250);
  BeepTone(100, 250);
  ShowMessageBox(message, profile().inputErrorCaption, MsgButtons::Ok);
}

// Without a sound device every tone fails: saying so once is enough. The tone is still tried
// each time, so that it sounds wherever sound works.
void TForm1::BeepTone(std::uint16_t frequencyHz, std::uint16_t durationMs) {
  if (!services().tone(frequencyHz, durationMs) && !toneFailureReported_) {
    toneFailureReported_ = true;
    ShowMessageBox(profile().beepErrorText, profile().beepCaption(), MsgButtons::Ok);
  }
}

}  // namespace velmora
