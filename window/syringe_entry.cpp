// The syringe: its concentration, one setting for the run, the rate and bolus fields and the
// dosing advice; its volume and the change of a syringe; what has been given since Start and
// when the syringe runs empty, with a warning seen and heard once before it does.
#include <QComboBox>
#include <QRegularExpression>
#include <QSettings>
#include <cmath>

#include "platform/application.h"
#include "platform/formats.h"
#include "platform/services.h"
#include "window/plan_texts.h"
#include "window/trend_window.h"
#include "window/typed_input.h"
#include "window/unit1.h"
#include "window/widget_props.h"

namespace velmora {

namespace {

const QString kSyringeSetting = QStringLiteral("plan/syringe");  // the dosing advice's too
const double kPropofolSyringes[] = {10, 20};
constexpr double kDefaultVolumeMl = 50;
constexpr std::int64_t kWarnBeforeEmptyMs = 5 * 60 * 1000;
// On the row of the fat-free mass, between it and Confirm patient; the two lines of what has
// been given go into the concentrations' panel, under its headings.
constexpr int kRowTop = 120;
constexpr int kLinesTop = 27;
const QColor kWarningGround(255, 176, 0);
const QColor kWarningText(0, 0, 0);
constexpr std::uint16_t kWarningToneHz = 880;
constexpr std::uint16_t kWarningToneMs = 300;

// Two decimals at most, no trailing zeros: "5.89", "41.2", "50".
QString Trimmed(double value, int decimals) {
  if (!std::isfinite(value) || std::abs(value) >= 1e15) return FormatShortest(value);
  QString text = QString::number(value, 'f', decimals);
  if (text.contains(u'.')) {
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
  }
  return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// The user's time of day without its seconds: "13:42", "01:42 PM".
QString HoursAndMinutes(const QDateTime& time) {
  static const QRegularExpression seconds(QStringLiteral("(\\d{1,2}[:.]\\d{2})[:.]\\d{2}"));
  QString text = LongTimeText(ToDays(time));
  return text.replace(seconds, QStringLiteral("\\1"));
}

QLabel* SmallLabel(QWidget* parent, const char* name, const QRect& rect, const QString& text) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(rect);
  label->setText(text);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

}  // namespace

void TForm1::buildSyringeEntry() {
  SyringeLabel =
      SmallLabel(this, "SyringeLabel", {190, kRowTop, 44, 24}, QStringLiteral("Syringe"));
  if (profile().drug == Drug::Propofol) {
    SyringeBox = new QComboBox(this);
    SyringeBox->setObjectName(QStringLiteral("SyringeBox"));
    for (const double perMl : kPropofolSyringes) {
      SyringeBox->addItem(QStringLiteral("%1 mg/ml").arg(perMl), perMl);
    }
    SyringeBox->setGeometry(234, kRowTop, 72, 24);
    connect(SyringeBox, &QComboBox::activated, this, [this] {
      Guarded([this] { setSyringeConcentration(SyringeBox->currentData().toDouble()); })();
    });
  } else {
    SyringeConcEdit = new QLineEdit(this);
    SyringeConcEdit->setObjectName(QStringLiteral("SyringeConcEdit"));
    SyringeConcEdit->setGeometry(234, kRowTop, 30, 24);
    SyringeConcUnit =
        SmallLabel(this, "SyringeConcUnit", {266, kRowTop, 40, 24}, QStringLiteral("mcg/ml"));
    connect(SyringeConcEdit, &QLineEdit::editingFinished, this,
            [this] { Guarded([this] { SyringeConcEditDone(); })(); });
  }
  SyringeVolumeEdit = new QLineEdit(this);
  SyringeVolumeEdit->setObjectName(QStringLiteral("SyringeVolumeEdit"));
  SyringeVolumeEdit->setGeometry(310, kRowTop, 30, 24);
  SyringeVolumeEdit->setText(FormatShortest(kDefaultVolumeMl));
  SyringeVolumeUnit =
      SmallLabel(this, "SyringeVolumeUnit", {342, kRowTop, 16, 24}, QStringLiteral("ml"));
  connect(SyringeVolumeEdit, &QLineEdit::editingFinished, this,
          [this] { Guarded([this] { SyringeVolumeEditDone(); })(); });
  NewSyringeButton = new QPushButton(QStringLiteral("&New syringe"), this);
  NewSyringeButton->setObjectName(QStringLiteral("NewSyringeButton"));
  NewSyringeButton->setGeometry(360, kRowTop, 82, 25);
  NewSyringeButton->setAutoDefault(true);
  connect(NewSyringeButton, &QPushButton::clicked, this,
          [this] { Guarded([this] { NewSyringeClick(); })(); });
  Doseline = SmallLabel(Panel1, "Doseline", {80, kLinesTop, 340, 13}, QString());
  Syringeline = SmallLabel(Panel1, "Syringeline", {80, kLinesTop + 13, 340, 13}, QString());
  // In the window's own type, not the panel's large figures.
  for (QLabel* line : {Doseline, Syringeline}) {
    line->setFont(font());
    line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetFontColour(line, profile().rateLineColour);
  }

  setTabOrder(SaveReportButton, syringeConcentrationControl());
  setTabOrder(syringeConcentrationControl(), SyringeVolumeEdit);
  setTabOrder(SyringeVolumeEdit, NewSyringeButton);

  const double kept =
      UserSettings().value(kSyringeSetting, DefaultSyringePerMl(profile())).toDouble();
  setSyringeConcentration(kept > 0 ? kept : DefaultSyringePerMl(profile()));
  session_.SetSyringeVolume(kDefaultVolumeMl);
}

QWidget* TForm1::syringeConcentrationControl() const {
  return SyringeBox != nullptr ? static_cast<QWidget*>(SyringeBox) : SyringeConcEdit;
}

// One setting: the main window's control, the session (and so the record's header), the
// dosing advice's syringe and the settings all take it. Set once a run: during one, the
// concentration the run started with stays.
void TForm1::setSyringeConcentration(double perMl) {
  if (session_.SetSyringeConcentration(perMl)) {
    QSettings settings = UserSettings();
    settings.setValue(kSyringeSetting, perMl);
  }
  showSyringeConcentration();
  showPlan();
  showGiven();
}

void TForm1::showSyringeConcentration() {
  const double perMl = session_.syringe().concentrationPerMl.value_or(0);
  syringePerMl_ = perMl;
  if (SyringeBox != nullptr) {
    SyringeBox->setCurrentIndex(std::max(SyringeBox->findData(perMl), 0));
  } else {
    SyringeConcEdit->setText(FormatShortest(perMl));
  }
  SetEnabled(syringeConcentrationControl(), !session_.running());
  if (trendWindow_ != nullptr) trendWindow_->showSyringe(perMl, !session_.running());
}

void TForm1::SyringeConcEditDone() {
  const QString text = SyringeConcEdit->text();
  const double shown = session_.syringe().concentrationPerMl.value_or(0);
  if (text == FormatShortest(shown)) return;
  const std::optional<double> perMl = ReadTypedNumber(text).number();
  if (!perMl || !(*perMl > 0) || !std::isfinite(*perMl)) {
    SyringeConcEdit->setText(FormatShortest(shown));  // first: the box takes the focus
    ShowInputError(QStringLiteral(
        "Syringe - data not valid. A syringe's concentration must be >0 and numeric."));
    return;
  }
  setSyringeConcentration(*perMl);
}

bool TForm1::readSyringeVolume() {
  const QString text = SyringeVolumeEdit->text();
  const std::optional<double> ml = ReadTypedNumber(text).number();
  if (ml && session_.SetSyringeVolume(*ml)) return true;
  SyringeVolumeEdit->setText(FormatShortest(session_.syringe().nextVolumeMl));
  ShowInputError(
      QStringLiteral("Syringe - data not valid. A syringe's volume must be >0 and numeric."));
  return false;
}

void TForm1::SyringeVolumeEditDone() {
  if (SyringeVolumeEdit->text() == FormatShortest(session_.syringe().nextVolumeMl)) return;
  readSyringeVolume();  // the syringe in keeps its volume: New syringe puts this one in
}

// A full syringe of the volume in the field, put in now. Before Start the syringe in at Start is
// the one recorded, so nothing is.
void TForm1::NewSyringeClick() {
  if (!readSyringeVolume()) return;
  writeRecordLines(session_.NewSyringe(services().monotonicMs()).recordLines);
  syringeWarned_ = false;
  showGiven();
}

// The current-rate line's rate in ml/h: as typed, or at the syringe for the patient; none
// without either.
std::optional<QString> TForm1::mlPerHourText(double rate,
                                             const std::optional<TypedAs>& typed) const {
  if (typed) return FormatShortest(typed->value);
  const double perMl = session_.syringe().concentrationPerMl.value_or(0);
  const double weightKg = session_.patient().weightKg;
  if (!(perMl > 0) || !(weightKg > 0)) return std::nullopt;
  const double mlPerHour = rate * weightKg * profile().ratePerMinuteFactor * 60 / perMl;
  return Trimmed(mlPerHour, 1);
}

// "Propofol current infusion rate = 6 mg/kg/hr (42 ml/h)."
QString TForm1::rateLineText(double rate, const std::optional<TypedAs>& typed) const {
  QString suffix = profile().rateTextSuffix;
  if (const std::optional<QString> ml = mlPerHourText(rate, typed)) {
    const bool stop = suffix.endsWith(u'.');
    if (stop) suffix.chop(1);
    suffix += QStringLiteral(" (") + *ml + QStringLiteral(" ml/h)") + (stop ? "." : "");
  }
  return profile().rateTextPrefix + FormatShortest(rate) + suffix;
}

// Each tick, bolus, rate, syringe and Abort: the figures from the session's record.
void TForm1::showGiven() {
  if (Doseline == nullptr) return;  // while the design is being built
  const std::int64_t now = services().monotonicMs();
  const DoseGiven given = session_.GivenSince(now);
  const QString unit = profile().doseUnit;
  QString dose = QStringLiteral("Since Start ") + Trimmed(given.dose, 1) + u' ' + unit +
                 QStringLiteral(" (") + Trimmed(given.perKg, 2) + u' ' + unit +
                 QStringLiteral("/kg)");
  const double perMl = session_.syringe().concentrationPerMl.value_or(0);
  if (perMl > 0) dose += QStringLiteral(", ") + Trimmed(VolumeMl(given.dose, perMl), 1) + " ml";
  SetCaption(Doseline, session_.running() || given.dose > 0 ? dose : QString());
  showSyringeEmpty(now);
}

void TForm1::showSyringeEmpty(std::int64_t nowMs) {
  const std::optional<double> emptyMs = session_.SyringeEmptyAtMs();
  const bool warn = emptyMs && *emptyMs - double(nowMs - session_.startMs()) <= kWarnBeforeEmptyMs;
  QString text;
  if (emptyMs) {
    const double leftMs = *emptyMs - double(nowMs - session_.startMs());
    const QDateTime at = runStartDateTime_.addMSecs(std::llround(*emptyMs));
    if (leftMs > 0) {
      const auto minutes = static_cast<long long>(std::ceil(leftMs / 60000));
      text = QStringLiteral("Syringe empty at ") + HoursAndMinutes(at) + QStringLiteral(" (in ") +
             QString::number(minutes) + QStringLiteral(" min)");
    } else {
      text = QStringLiteral("Syringe empty since ") + HoursAndMinutes(at);
    }
  }
  SetCaption(Syringeline, text);
  QPalette palette = Syringeline->palette();
  palette.setColor(QPalette::Window, kWarningGround);
  Syringeline->setPalette(palette);
  SetFontColour(Syringeline, warn ? kWarningText : profile().rateLineColour);
  Syringeline->setAutoFillBackground(warn);
  Syringeline->setProperty("warning", warn);
  QFont font = Syringeline->font();
  font.setBold(warn);
  Syringeline->setFont(font);
  if (!warn) {
    syringeWarned_ = false;  // a slower rate or a new syringe: the next warning is heard again
    return;
  }
  if (syringeWarned_) return;
  syringeWarned_ = true;
  // Heard after the handler, so that a tone the sound card refuses never holds a tick back.
  afterTick([this] { BeepTone(kWarningToneHz, kWarningToneMs); });
}

}  // namespace velmora
