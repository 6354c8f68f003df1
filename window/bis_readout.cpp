// The BIS the Eleveld propofol effect site predicts, beside the Eleveld row's figures. It is the
// effect site's figure now: a monitor shows the same BIS some 15 + exp(0.0517 age) seconds later,
// and the label's name and tip say so, so that it is not read as a monitor's.
#include <QLabel>
#include <cmath>

#include "engine/pharmacodynamics.h"
#include "platform/accessible.h"
#include "window/unit1.h"
#include "window/widget_props.h"

namespace velmora {

namespace {

constexpr int kBisFontPixels = 11;
const QString kBisMeaning = QStringLiteral(
    "Eleveld BIS: the effect site's prediction, before the monitor's delay of about 15 + "
    "exp(0.0517 \u00d7 age) seconds");

QString BisText(double bis) {
  return QStringLiteral("BIS %1").arg(std::lround(bis));
}

}  // namespace

void TForm1::buildBisReadout() {
  if (profile().drug != Drug::Propofol) return;
  Bislabel = new QLabel(Panel1);
  Bislabel->setObjectName(QStringLiteral("Bislabel"));
  Bislabel->setTextFormat(Qt::PlainText);
  QFont font = Panel1->font();
  font.setPixelSize(kBisFontPixels);
  font.setBold(true);
  Bislabel->setFont(font);
  Bislabel->setGeometry(176, 141, 50, 16);
  Bislabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetFontColour(Bislabel, profile().accentColour);
  Bislabel->setToolTip(kBisMeaning);
  SetReadingName(Bislabel, QStringLiteral("Eleveld"), QStringLiteral("at the effect site"));
  Bislabel->setAccessibleDescription(kBisMeaning);
  showBis(0);
}

// The Eleveld effect site's figure, in mcg/ml.
void TForm1::showBis(double eleveldEffect) {
  if (Bislabel == nullptr) return;
  const double age = session_.hasPatient() ? session_.patient().ageYears : 35;
  const double bis = EleveldBis(eleveldEffect, age);
  SetReadingText(Bislabel, std::isfinite(bis) ? BisText(bis) : QStringLiteral("BIS"));
}

}  // namespace velmora
