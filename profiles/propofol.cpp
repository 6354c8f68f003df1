// The propofol program; its model and units come from the drug's kinetics.
#include "profiles/drug_profile.h"
#include "profiles/icons.h"
#include "profiles/kinetics_texts.h"

namespace velmora {

namespace {

// Each rectangle is left, top, width, height. The gender button at top 80 with height 25 covers
// rows 80 to 104, which leaves seven free rows above the confirm button at 112.
MainWindowGeometry PropofolMainWindow() {
  MainWindowGeometry g;
  g.formPosition = {657, 25};
  g.label3 = {24, 8, 513, 29};
  g.label20 = {24, 40, 218, 16};
  g.label4 = {24, 56, 505, 20};
  g.label5 = {16, 216, 138, 25};
  g.label8 = {16, 152, 161, 25};
  g.label9 = {16, 184, 169, 17};
  g.label10 = {192, 152, 225, 25};
  g.bmiLabel = {192, 184, 193, 25};
  g.infRateLabel = {16, 256, 353, 25};
  g.dataFileOpenLabel = {456, 152, 102, 16};
  g.genderButton = {448, 80, 153, 25};
  g.confirmPatient = {448, 112, 153, 25};
  g.weightEdit = {368, 80, 65, 24};
  g.bitBtn1 = {536, 8, 73, 25};
  g.label19 = {8, 32, 66, 13};
  // Both sizing switches are the reverse of the struct's defaults, so neither line can be dropped.
  g.label20SizedToText = true;
  g.bmiLabelSizedToText = false;
  return g;
}

DisclaimerGeometry PropofolDisclaimer() {
  DisclaimerGeometry g;
  g.position = {207, 132};
  g.acceptButton = {24, 408, 105, 25};
  g.cancelButton = {496, 408, 75, 25};
  // As wide as the window's 593 pixel client area. It ends at row 400, just above the buttons at
  // 408.
  g.richEdit = {0, 8, 593, 393};
  g.helpButton = {272, 408, 75, 25};
  return g;
}

DrugProfile MakePropofolProfile() {
  InitProfileIcons();
  DrugProfile p;
  ApplyDrugKinetics(Drug::Propofol, p);
  p.applicationTitle = "PropVelmora";
  p.mainCaption = "PropVelmora";
  // Written by hand, unlike rateUnit: a change of unit in the kinetics has to be repeated here.
  p.rateLabelText = "Set rate ( mg/kg/hr )";
  p.rateTextPrefix = "Propofol current infusion rate = ";
  p.janmahasatianLbmPrefix = "LBM (Janmahasation) = ";
  p.saveDialogTitle = "Save propofol data as";
  p.inputErrorCaption = "PropVelmora Input Error";
  p.beepErrorText = "windows.beep error ";
  // Left empty, it makes beepCaption() return "PropVelmora".
  p.beepErrorCaption = QString();  // the application title
  p.disclaimerCaption = "Propvelmora -  IMPORTANT- READ CAREFULLY AND ACCEPT";
  p.accentColour = QColor(255, 0, 0);
  p.rateLineColour = QColor(0, 0, 0);
  p.rateHighlightColour = QColor(255, 0, 0);
  p.iconName = "prop";

  p.titleLine = "Propofol concentration calculator";
  p.contactLine = "Help: the Help button opens velmhelp.pdf";
  p.disclaimerLine39 =
      "Help: the Help button opens the user guide velmhelp.pdf from the program's folder.";

  p.mainWindow = PropofolMainWindow();
  p.disclaimer = PropofolDisclaimer();

  // The switches have no initial values in the struct, so each one must be assigned here.
  p.focusAgeOnShow = true;
  p.rateExitMarksChangeButton = false;
  p.rateLineTakesWindowColour = false;
  // The disclaimer's constructor then shows the window at once, without taking the focus.
  p.disclaimerVisibleAtCreation = true;
  p.disclaimerBreaksBeforeHitting = true;
  p.changeButtonPendingCue = false;
  p.acceptShowsMainBeforeHiding = true;
  return p;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const DrugProfile& PropofolProfile() {
  static const DrugProfile profile = MakePropofolProfile();
  return profile;
}

}  // namespace velmora
