// The remifentanil program; its model and units come from the drug's kinetics.
#include "profiles/drug_profile.h"
#include "profiles/icons.h"
#include "profiles/kinetics_texts.h"

namespace velmora {

namespace {

MainWindowGeometry RemifentanilMainWindow() {
  MainWindowGeometry g;
  g.formPosition = {388, 230};
  g.label3 = {8, 8, 593, 25};
  g.label20 = {8, 40, 297, 13};
  g.label4 = {8, 56, 513, 20};
  g.label5 = {16, 216, 153, 25};
  g.label8 = {16, 152, 177, 25};
  g.label9 = {16, 184, 185, 25};
  g.label10 = {184, 152, 265, 25};
  g.bmiLabel = {184, 184, 209, 25};
  // Much wider than propofol's 353 pixels: it runs from column 16 to 600. Its top at 248 leaves
  // seven rows below label5, which ends at row 240.
  g.infRateLabel = {16, 248, 585, 25};
  g.dataFileOpenLabel = {456, 152, 113, 16};
  g.genderButton = {456, 80, 145, 25};
  g.confirmPatient = {456, 112, 145, 25};
  g.weightEdit = {368, 80, 73, 24};
  g.bitBtn1 = {536, 8, 65, 25};
  g.label19 = {8, 29, 57, 13};
  // These two equal the struct's defaults and are the opposite of propofol's.
  g.label20SizedToText = false;
  g.bmiLabelSizedToText = true;
  return g;
}

DisclaimerGeometry RemifentanilDisclaimer() {
  DisclaimerGeometry g;
  g.position = {568, 177};
  g.acceptButton = {16, 408, 113, 25};
  g.cancelButton = {480, 408, 91, 25};
  // Leaves 8 pixels on either side of the 593 pixel client width: 8 + 577 + 8.
  g.richEdit = {8, 8, 577, 393};
  g.helpButton = {280, 408, 75, 25};
  return g;
}

DrugProfile MakeRemifentanilProfile() {
  // Registration happens once per process, so making both profiles in one program does not repeat
  // it.
  InitProfileIcons();
  DrugProfile p;
  // Sets the model, the factor and the unit texts; the assignments below cover the other fields
  // and overwrite none of these.
  ApplyDrugKinetics(Drug::Remifentanil, p);
  p.applicationTitle = "Remifentanil Velmora v1";
  p.mainCaption = "Remi velmora ";
  p.rateLabelText = "Set rate (mcg /kg/min)";
  p.rateTextPrefix = "Remifentanil Current infusion rate = ";
  p.janmahasatianLbmPrefix = "LBM (Janmahasation/Han) = ";
  p.saveDialogTitle = "Save Remifentanil data As";
  p.inputErrorCaption = "RemiVelmora Input Error";
  p.beepErrorText = "windows.beep error";
  // Not empty, so beepCaption() returns this instead of the application title.
  p.beepErrorCaption = "Error";
  p.disclaimerCaption = "Remivelmora -  IMPORTANT- READ CAREFULLY AND ACCEPT";
  p.accentColour = QColor(0, 0, 255);
  p.rateLineColour = QColor(0, 0, 255);
  p.rateHighlightColour = QColor(0, 0, 255);
  p.iconName = "remi";

  p.titleLine = "Remifentanil concentration calculator";
  p.contactLine = "Help: the Help button opens velmhelp.pdf";
  p.disclaimerLine39 =
      "Help: the Help button opens the user guide velmhelp.pdf from the program's folder.";

  p.mainWindow = RemifentanilMainWindow();
  p.disclaimer = RemifentanilDisclaimer();

  p.focusAgeOnShow = false;
  p.rateExitMarksChangeButton = true;
  p.rateLineTakesWindowColour = true;
  // The window stays hidden after construction, so the entry sequence's wait for it ends at once;
  // it first appears when the main window runs it modally.
  p.disclaimerVisibleAtCreation = false;
  p.disclaimerBreaksBeforeHitting = false;
  p.changeButtonPendingCue = true;
  p.acceptShowsMainBeforeHiding = false;
  return p;
}

}  // namespace

// The same object is returned on each call, built at the first one.
const DrugProfile& RemifentanilProfile() {
  static const DrugProfile profile = MakeRemifentanilProfile();
  return profile;
}

}  // namespace velmora
