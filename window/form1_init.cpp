// The main window's creation: design, event wiring and the initial state of a run.
#include <QFocusEvent>
#include <QKeyEvent>

#include "engine/drug_kinetics.h"
#include "platform/formats.h"
#include "routines/routines.h"
#include "window/unit1.h"
#include "window/widget_props.h"

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "unknown"
#endif

namespace velmora {

namespace {

std::string Utf8(const QString& text) {
  return text.toStdString();
}

// The Eleveld row: arterial, and for propofol with or without opioids.
ModelChoice EleveldChoice(Drug drug, bool opioids) {
  const DrugModel model = KineticsOf(drug).otherModels[0];
  return ModelChoice(model, EleveldPropofolOptions{.opioids = opioids, .venous = false});
}

// A slot for a control's event: takes no arguments whatever the signal carries, and sends an
// escaping error to the generic error report.
template <class Handler>
auto Slot(Handler handler) {
  return [guarded = Guarded(std::move(handler))] { guarded(); };
}

// Focus that leaves because the window lost activation, or for a popup, has not left the edit
// for another control of the window.
bool LeavesForAnotherControl(const QFocusEvent* event) {
  return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

}  // namespace

SessionSetup TForm1::SessionSetupFor(const DrugProfile& profile) {
  SessionSetup setup;
  setup.drug = profile.drug;
  setup.model = profile.model;
  setup.ratePerMinuteFactor = profile.ratePerMinuteFactor;
  setup.second = EleveldChoice(profile.drug, true);
  CaseHeader& h = setup.record;
  h.program = Utf8(profile.iconName) + "velmora";
  h.programVersion = VELMORA_VERSION;
  h.drug = std::string(profile.kinetics().name);
  h.model = std::string(DescribeModel(profile.model).key);
  h.rateUnit = Utf8(profile.rateUnit);
  h.doseUnit = Utf8(profile.doseUnit);
  return setup;
}

TForm1::TForm1(const DrugProfile& profile, QWidget* parent)
    : QWidget(parent), profile_(profile), session_(SessionSetupFor(profile)) {
  // Created first, and so the main window: it owns every box, shown or hidden in the tray.
  if (!MainWindow()) SetMainWindow(this);
  buildDesign();
  connectHandlers();
  init();
}

TForm1::~TForm1() {
  disconnect(figureFocusWatch_);
  // Stop the tick's worker before the state its handler reads goes away.
  Timer3->setOnTimer({});
  delete Timer3;
  Timer3 = nullptr;
}

void TForm1::connectHandlers() {
  // Edits for their keys and focus; every control for the focus given up (SetEnabled).
  for (QWidget* control : std::initializer_list<QWidget*>{
           AgeEdit, HeightEdit, WeightEdit, Genderbutton, ConfirmPatient, InfRateEdit, Changebutton,
           StartButton, AbortButton, BitBtn3, datafilename, BitBtn1, BolusEdit, BolusButton}) {
    control->installEventFilter(this);
  }
  Panel1->installEventFilter(this);
  for (QLabel* figure : figureLabels()) figure->installEventFilter(this);
  connect(Genderbutton, &QPushButton::clicked, this, Slot([this] { GenderbuttonClick(); }));
  connect(ConfirmPatient, &QPushButton::clicked, this, Slot([this] { ConfirmPatientClick(); }));
  // textChanged comes for every different text, typed or written by the program, and not for
  // a text equal to the one shown.
  connect(InfRateEdit, &QLineEdit::textChanged, this, Slot([this] { InfRateEditChange(); }));
  connect(Changebutton, &QPushButton::clicked, this, Slot([this] { ChangebuttonClick(); }));
  connect(StartButton, &QPushButton::clicked, this, Slot([this] { StartButtonClick(); }));
  connect(AbortButton, &QPushButton::clicked, this, Slot([this] { AbortButtonClick(); }));
  connect(BitBtn1, &QPushButton::clicked, this, Slot([this] { BitBtn1Click(); }));
  if (Opioidbutton != nullptr) {
    connect(Opioidbutton, &QPushButton::clicked, this, Slot([this] { OpioidbuttonClick(); }));
  }
  connect(BolusButton, &QPushButton::clicked, this, Slot([this] { GiveBolusClick(); }));
  connect(TrendButton, &QPushButton::clicked, this, Slot([this] { TrendButtonClick(); }));
  connect(SaveReportButton, &QPushButton::clicked, this, Slot([this] { SaveReportButtonClick(); }));
  connect(BitBtn3, &QPushButton::clicked, this, [this] { close(); });
  connect(Timer1, &QTimer::timeout, this, Slot([this] { Timer1Timer(); }));
  connect(Timer2, &QTimer::timeout, this, Slot([this] { Timer2Timer(); }));
  Timer3->setOnTimer([this] { Timer3Timer(); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    bool consumed = false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    Guarded([&] { dispatchKeyPress(watched, key, consumed); })();
    if (consumed) return true;
  } else if (event->type() == QEvent::FocusIn) {
    // Swallowed when taken back: a field that saw the focus-in would blink its cursor on.
    if (keepFocusGivenUp(watched, static_cast<QFocusEvent*>(event))) return true;
  } else if (event->type() == QEvent::FocusOut && watched == InfRateEdit &&
             profile().rateExitMarksChangeButton &&
             LeavesForAnotherControl(static_cast<QFocusEvent*>(event))) {
    Guarded([this] { setRateExit(); })();
  }
  return QWidget::eventFilter(watched, event);
}

// A control that is disabled loses the keyboard focus and no other control takes it, so that a
// stray Enter or space acts on nothing the user did not move to. Enabled again while none has
// taken the focus (Abort at every tick), it has its focus back: the user chose it.
void TForm1::SetEnabled(QWidget* control, bool enabled) {
  if (!enabled && focusWidget() == control) {
    control->clearFocus();
    focusGivenUp_ = true;
    focusToGiveBack_ = control;
  }
  control->setEnabled(enabled);
  if (enabled && focusGivenUp_ && focusToGiveBack_ == control) {
    focusGivenUp_ = false;
    focusToGiveBack_ = nullptr;
    control->setFocus(Qt::OtherFocusReason);
  }
}

// Qt hands the focus to the first control when the window is activated again (after a box,
// from the tray); the focus given up stays with none until the user moves it. True when it
// was taken back.
bool TForm1::keepFocusGivenUp(QObject* watched, const QFocusEvent* event) {
  if (event->reason() != Qt::ActiveWindowFocusReason) {
    focusGivenUp_ = false;
    focusToGiveBack_ = nullptr;
    return false;
  }
  if (!focusGivenUp_) return false;
  static_cast<QWidget*>(watched)->clearFocus();
  return true;
}

void TForm1::dispatchKeyPress(QObject* edit, int key, bool& consumed) {
  if (edit == AgeEdit) {
    AgeEditKeyPress(key, consumed);
  } else if (edit == HeightEdit) {
    HeightEditKeyPress(key, consumed);
  } else if (edit == WeightEdit) {
    WeightEditKeyPress(key, consumed);
  } else if (edit == InfRateEdit) {
    InfRateEditKeyPress(key, consumed);
  } else if (edit == BolusEdit) {
    BolusEditKeyPress(key, consumed);
  }
}

void TForm1::init() {
  setWindowTitle(ApplicationTitle());
  Timer1->setInterval(1000);
  Timer1->start();
  resetConcentrationLabels();
  Timer2->stop();
  Timer3->setEnabled(false);
  Timer3->setInterval(static_cast<int>(kBedsideTickMs));
  Timer3->setAligned(true);
  openPatientEntry();
  // The rate field already reads "0": writing it again is no edit of the rate.
  InfRateEdit->setText(QStringLiteral("0"));
  HeightEdit->setText(QStringLiteral("0"));
  AgeEdit->setText(QStringLiteral("0"));
  WeightEdit->setText(QStringLiteral("0"));
  SetBackgroundColour(Panel1, Qt::white);
  SetCaption(Label18, QStringLiteral("Elapsed   ") + DurationText(0));
  SetEnabled(Changebutton, false);
  SetCaption(Infratelabel, QString());
  InitiateTrayIconData(trayIconData, profile().applicationIcon(), ApplicationTitle());
  datafileopenlabel->hide();
  datafilename->hide();
  session_.RateTyped();
  connectPartner();
}

}  // namespace velmora
