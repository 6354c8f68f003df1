// What a screen reader hears: every edit is named by its label, every button by its caption,
// every concentration by its row, column and unit, in both windows of both programs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QTextEdit>

#include "shell/unit2.h"
#include "tests/support/program_window.h"
#include "tests/support/programs.h"

namespace velmora {
namespace {

using testing::EachProgram;
using testing::ProgramName;
using testing::ProgramWindow;

QString AccessibleName(QObject* object) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
  return face != nullptr ? face->text(QAccessible::Name) : QStringLiteral("<none>");
}

struct NameRow {
  const char* control;
  QString name;
};

class Accessibility : public EachProgram {};

TEST_P(Accessibility, MainWindowControlsSayWhatTheyAre) {
  ProgramWindow w(profile());
  const QString unit =
      profile().drug == Drug::Propofol ? QStringLiteral("mcg/ml") : QStringLiteral("ng/ml");
  // The rate caption and the dose unit come from the profile, the concentration unit from the
  // drug. The figures read 0.00 because no patient has been confirmed and nothing started.
  const NameRow rows[] = {
      {"AgeEdit", "Age (y)"},
      {"HeightEdit", "Height (m)"},
      {"WeightEdit", "Weight( kg)"},
      {"InfRateEdit", profile().rateLabelText},
      {"BolusEdit", "Bolus (" + profile().doseUnit + ")"},
      {"datafilename", "Data file open:"},
      {"Genderbutton", "Male"},
      {"ConfirmPatient", "Confirm patient"},
      {"Changebutton", "Confirm Rate Change"},
      {"StartButton", "Start"},
      {"AbortButton", "Abort"},
      {"BitBtn1", "Help"},
      {"BitBtn3", "Close"},
      {"BolusButton", "Give bolus"},
      {"TrendButton", "Trend"},
      {"Panel1", "Predicted concentrations"},
      {"Jameslabel", "James plasma 0.00 " + unit},
      {"James1label", "James effect 0.00 " + unit},
      {"Humelabel", "Hume plasma 0.00 " + unit},
      {"Hume1label", "Hume effect 0.00 " + unit},
      {"Hanlabel", "Janmahasation plasma 0.00 " + unit},
      {"Han1label", "Janmahasation effect 0.00 " + unit},
      {"Eleveldlabel", "Eleveld plasma 0.00 " + unit},
      {"Eleveld1label", "Eleveld effect 0.00 " + unit},
  };
  for (const NameRow& row : rows) {
    EXPECT_EQ(AccessibleName(w.control<QWidget>(row.control)), row.name) << row.control;
  }
  // The caption of Opioidbutton is checked just for propofol, so the row cannot sit in the shared
  // table.
  if (profile().drug == Drug::Propofol) {
    EXPECT_EQ(AccessibleName(w.control<QWidget>("Opioidbutton")), "with opioids");
  }
}

// Nothing that takes input is left for a screen reader to announce as a bare "edit".
TEST_P(Accessibility, EveryInputOfBothWindowsHasAName) {
  ProgramWindow w(profile());
  TForm2 disclaimer(profile(), &w.form);
  // Both pointers are cast to QWidget* because a braced list in a range-for needs one element
  // type.
  for (QWidget* window : {static_cast<QWidget*>(&w.form), static_cast<QWidget*>(&disclaimer)}) {
    for (QWidget* control : window->findChildren<QWidget*>()) {
      // Labels, panels and other widgets that take no input are skipped; line edits, buttons and
      // text edits go on to the check.
      if (!qobject_cast<QLineEdit*>(control) && !qobject_cast<QAbstractButton*>(control) &&
          !qobject_cast<QTextEdit*>(control)) {
        continue;
      }
      EXPECT_FALSE(AccessibleName(control).trimmed().isEmpty())
          << control->objectName().toStdString();
    }
  }
  // The button's text is "&Accept"; the spoken name must come without the access-key mark.
  EXPECT_EQ(AccessibleName(disclaimer.BitBtn1), "Accept");
  EXPECT_EQ(AccessibleName(disclaimer.BitBtn2), "Cancel");
  EXPECT_EQ(AccessibleName(disclaimer.BitBtn3), "Help");
  EXPECT_EQ(AccessibleName(disclaimer.RichEdit1), profile().disclaimerCaption);
}

// A new value is heard: the name follows the text.
TEST_P(Accessibility, ConcentrationNamesFollowTheirValues) {
  ProgramWindow w(profile());
  w.form.Jameslabel->setText(QStringLiteral("2.23"));
  const QString unit =
      profile().drug == Drug::Propofol ? QStringLiteral("mcg/ml") : QStringLiteral("ng/ml");
  EXPECT_EQ(AccessibleName(w.form.Jameslabel), "James plasma 2.23 " + unit);
  // Abort puts the figure back to 0.00, and the name has to follow a change made by the form as
  // well as one made by setText.
  w.form.AbortButtonClick();
  EXPECT_EQ(AccessibleName(w.form.Jameslabel), "James plasma 0.00 " + unit);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, Accessibility, ::testing::ValuesIn(testing::kBothPrograms),
                         ProgramName);

}  // namespace
}  // namespace velmora
