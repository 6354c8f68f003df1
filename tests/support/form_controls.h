// The main window's controls as a person finds them: by their designed names. The window keeps
// them to itself; a test reaches each one the way a screen reader or a test robot does.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "platform/threaded_timer.h"

namespace velmora {

// Looks up every control once, while the object is built, and keeps plain pointers that the form's
// object tree still owns. It is a snapshot: a child created or destroyed later is not reflected,
// so build a new one through Ui() when the tree may have changed.
class FormControls {
 public:
  explicit FormControls(const QObject& form) : form_(form) {}

 private:
  // Searches the whole tree below the form, not just direct children, and matches both object name
  // and type. A renamed control, or one of another class, gives null rather than a build error, so
  // the string and T must follow the window's own definitions.
  template <class T>
  T* Find(const char* name) const {
    return form_.findChild<T*>(QString::fromLatin1(name));
  }
  // Must stay declared above the pointers: members are initialised in declaration order, and each
  // Find() call below reads form_.
  const QObject& form_;

 public:
  QLabel* Label3 = Find<QLabel>("Label3");
  QPushButton* BitBtn1 = Find<QPushButton>("BitBtn1");
  QLabel* Label20 = Find<QLabel>("Label20");
  QLabel* Label4 = Find<QLabel>("Label4");
  QLabel* Label11 = Find<QLabel>("Label11");
  QLineEdit* AgeEdit = Find<QLineEdit>("AgeEdit");
  QLabel* Label6 = Find<QLabel>("Label6");
  QLineEdit* HeightEdit = Find<QLineEdit>("HeightEdit");
  QLabel* Label7 = Find<QLabel>("Label7");
  QLineEdit* WeightEdit = Find<QLineEdit>("WeightEdit");
  QPushButton* Genderbutton = Find<QPushButton>("Genderbutton");
  QPushButton* ConfirmPatient = Find<QPushButton>("ConfirmPatient");
  QLabel* Label8 = Find<QLabel>("Label8");
  QLabel* Label10 = Find<QLabel>("Label10");
  QLabel* datafileopenlabel = Find<QLabel>("datafileopenlabel");
  QLineEdit* datafilename = Find<QLineEdit>("datafilename");
  QLabel* Label9 = Find<QLabel>("Label9");
  QLabel* BMIlabel = Find<QLabel>("BMIlabel");
  QLabel* Label5 = Find<QLabel>("Label5");
  // A refused rate stays in this edit with Changebutton enabled and Infratelabel unchanged; an
  // accepted one is rewritten, shown in Infratelabel, and disables Changebutton.
  QLineEdit* InfRateEdit = Find<QLineEdit>("InfRateEdit");
  QPushButton* Changebutton = Find<QPushButton>("Changebutton");
  QPushButton* StartButton = Find<QPushButton>("StartButton");
  QLabel* Infratelabel = Find<QLabel>("Infratelabel");
  QFrame* Panel1 = Find<QFrame>("Panel1");
  QPushButton* AbortButton = Find<QPushButton>("AbortButton");
  QPushButton* BitBtn3 = Find<QPushButton>("BitBtn3");
  QLabel* Label18 = Find<QLabel>("Label18");
  QLabel* Label1 = Find<QLabel>("Label1");
  QLabel* Label2 = Find<QLabel>("Label2");
  QLabel* BolusLabel = Find<QLabel>("BolusLabel");
  QLineEdit* BolusEdit = Find<QLineEdit>("BolusEdit");
  QPushButton* BolusButton = Find<QPushButton>("BolusButton");
  QLabel* Bolusline = Find<QLabel>("Bolusline");
  QPushButton* TrendButton = Find<QPushButton>("TrendButton");
  QPushButton* EventsButton = Find<QPushButton>("EventsButton");
  QPushButton* SaveReportButton = Find<QPushButton>("SaveReportButton");
  QLabel* Planline = Find<QLabel>("Planline");
  QLabel* Label17 = Find<QLabel>("Label17");
  QLabel* Label15 = Find<QLabel>("Label15");
  QLabel* Label16 = Find<QLabel>("Label16");
  QLabel* Label19 = Find<QLabel>("Label19");
  QLabel* Label12 = Find<QLabel>("Label12");
  // ProgramWindow::concentrations() returns the James, Hume and Han pairs as one list in this
  // order; the Eleveld pair comes from eleveld().
  QLabel* Jameslabel = Find<QLabel>("Jameslabel");
  QLabel* James1label = Find<QLabel>("James1label");
  QLabel* Label13 = Find<QLabel>("Label13");
  QLabel* Humelabel = Find<QLabel>("Humelabel");
  QLabel* Hume1label = Find<QLabel>("Hume1label");
  QLabel* Label14 = Find<QLabel>("Label14");
  QLabel* Hanlabel = Find<QLabel>("Hanlabel");
  QLabel* Han1label = Find<QLabel>("Han1label");
  QLabel* Label21 = Find<QLabel>("Label21");
  QLabel* Eleveldlabel = Find<QLabel>("Eleveldlabel");
  QLabel* Eleveld1label = Find<QLabel>("Eleveld1label");
  QPushButton* Opioidbutton = Find<QPushButton>("Opioidbutton");
  QLabel* Bislabel = Find<QLabel>("Bislabel");
  QLabel* Linkline = Find<QLabel>("Linkline");
  QPushButton* TakePatientButton = Find<QPushButton>("TakePatientButton");
  QPushButton* InteractionButton = Find<QPushButton>("InteractionButton");
  QLabel* FFMlabel = Find<QLabel>("FFMlabel");
  QLabel* SyringeLabel = Find<QLabel>("SyringeLabel");
  QComboBox* SyringeBox = Find<QComboBox>("SyringeBox");
  QLineEdit* SyringeConcEdit = Find<QLineEdit>("SyringeConcEdit");
  QLabel* SyringeConcUnit = Find<QLabel>("SyringeConcUnit");
  QLineEdit* SyringeVolumeEdit = Find<QLineEdit>("SyringeVolumeEdit");
  QLabel* SyringeVolumeUnit = Find<QLabel>("SyringeVolumeUnit");
  QPushButton* NewSyringeButton = Find<QPushButton>("NewSyringeButton");
  QLabel* Doseline = Find<QLabel>("Doseline");
  QLabel* Syringeline = Find<QLabel>("Syringeline");
  QTimer* Timer1 = Find<QTimer>("Timer1");
  QTimer* Timer2 = Find<QTimer>("Timer2");
  // ProgramWindow::start() sets this interval to 24 * 3600 * 1000 = 86,400,000 ms, one day, before
  // pressing Start, so that ticks come only from direct calls of the handler.
  TThreadedTimer* Timer3 = Find<TThreadedTimer>("Timer3");
};

// Each call repeats all the lookups. The returned object may be a temporary, since a pointer
// copied out of it stays valid as long as the control itself lives. A const form is enough, yet
// the controls come back modifiable.
inline FormControls Ui(const QObject& form) {
  return FormControls(form);
}

}  // namespace velmora
