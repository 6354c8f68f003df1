// Everything that tells the two programs apart: texts, colours, icon, factor and model, plus
// the geometry and behaviour switches where the builds differ. One constant per program.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include "engine/drug_kinetics.h"
#include "profiles/icons.h"

namespace velmora {

// Main-window geometry that differs between the builds (pixels at 96 dpi, parent-relative).
struct MainWindowGeometry {
  QPoint formPosition;
  QRect label3, label20, label4, label5, label8, label9, label10, bmiLabel, infRateLabel;
  QRect dataFileOpenLabel, genderButton, confirmPatient, weightEdit, bitBtn1, label19;
  bool label20SizedToText = false;
  bool bmiLabelSizedToText = true;
};

struct DisclaimerGeometry {
  QPoint position;
  QRect acceptButton, cancelButton, richEdit, helpButton;
};

struct DrugProfile {
  Drug drug;
  QString applicationTitle;
  QString mainCaption;
  QString modelLabelText;
  QString rateLabelText;
  QString rateTextPrefix;
  QString rateTextSuffix;
  QString doseUnit;               // "mg" or "mcg": a bolus as drawn up in the syringe
  QString concentrationUnitText;  // "( mcg / ml )", beside the concentrations
  QString concentrationUnit;      // "mcg/ml": axes, readouts, spoken names
  QString rateUnit;               // "mg/kg/hr"
  QString janmahasatianLbmPrefix;
  QString saveDialogTitle;
  QString inputErrorCaption;
  QString beepErrorText;
  QString beepErrorCaption;  // empty: the application title
  QString disclaimerCaption;
  QColor accentColour;
  QColor rateLineColour;
  QColor rateHighlightColour;
  double ratePerMinuteFactor;  // from the drug's kinetics
  DrugModel model;             // the drug's default model
  QString iconName;            // "prop": the pictures :/icons/prop/<size>.png

  // Texts of the maker's choosing.
  QString titleLine;    // Label3
  QString contactLine;  // Label20
  QString disclaimerLine39;
  QString disclaimerLine40;

  MainWindowGeometry mainWindow;
  DisclaimerGeometry disclaimer;

  // Behaviour that differs between the builds.
  bool focusAgeOnShow;                 // propofol
  bool rateExitMarksChangeButton;      // remifentanil: setRateExit
  bool rateLineTakesWindowColour;      // remifentanil
  bool disclaimerVisibleAtCreation;    // propofol
  bool disclaimerBreaksBeforeHitting;  // propofol: the text's 24th line begins with "hitting"
  bool changeButtonPendingCue;         // remifentanil: visible cue while a change is pending
  bool acceptShowsMainBeforeHiding;    // propofol: Accept shows the main window, then hides

  const DrugKinetics& kinetics() const { return KineticsOf(drug); }
  // Every size, so that the window system picks the one a menu, title bar or tray needs.
  QIcon applicationIcon() const { return ProgramIcon(iconName); }
  // The designed 32 x 32 picture.
  QString iconResource() const { return ProgramIconFile(iconName, 32); }
  QString beepCaption() const {
    return beepErrorCaption.isEmpty() ? applicationTitle : beepErrorCaption;
  }
};

const DrugProfile& PropofolProfile();
const DrugProfile& RemifentanilProfile();

}  // namespace velmora
