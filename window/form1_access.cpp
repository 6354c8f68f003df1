// What a screen reader says for the main window's controls: each edit is named by the label
// in front of it, and each concentration by its row, its column and its unit. Buttons read
// their captions by themselves.
#include <QFrame>
#include <string_view>

#include "platform/accessible.h"
#include "window/unit1.h"

namespace velmora {

void TForm1::nameForScreenReaders() {
  Label11->setBuddy(AgeEdit);
  Label6->setBuddy(HeightEdit);
  Label7->setBuddy(WeightEdit);
  Label5->setBuddy(InfRateEdit);
  BolusLabel->setBuddy(BolusEdit);
  datafileopenlabel->setBuddy(datafilename);
  Panel1->setAccessibleName(Label17->text());

  const QString& unit = profile().concentrationUnit;
  const struct {
    QLabel* row;
    QLabel* plasma;
    QLabel* effect;
  } rows[] = {{Label12, Jameslabel, James1label},
              {Label13, Humelabel, Hume1label},
              {Label14, Hanlabel, Han1label},
              {Label21, Eleveldlabel, Eleveld1label}};
  for (const auto& r : rows) {
    SetReadingName(r.plasma, r.row->text() + QLatin1Char(' ') + Label15->text().toLower(), unit);
    SetReadingName(r.effect, r.row->text() + QLatin1Char(' ') + Label16->text().toLower(), unit);
  }
}

}  // namespace velmora
