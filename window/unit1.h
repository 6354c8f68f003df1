// The main window: patient entry, rate entry, run control and clocks, and the CSV data log.
// Controls carry their designed names as object names so that tests find them by name.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bedside/bedside_plan.h"
#include "bedside/bedside_run.h"
#include "bedside/bedside_session.h"
#include "bedside/case_record.h"
#include "bedside/interaction.h"
#include "bedside/link_message.h"
#include "engine/engine.h"
#include "platform/partner_link.h"
#include "platform/platform.h"
#include "profiles/drug_profile.h"
#include "window/plan_texts.h"

class QComboBox;
class QFrame;

namespace velmora {

class TrendWindow;
class EventsWindow;
class InteractionWindow;

// What the shell above the window provides: the disclaimer window and the help launch.
struct ShellHooks {
  std::function<void()> hideDisclaimer;
  std::function<void()> showDisclaimerModal;  // returns after Accept or Cancel
  std::function<void()> openHelp;             // the disclaimer's Help, owner the disclaimer
  std::function<void(const QString& text)> engineFailed;  // the integrator refused its work
};

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm1(const DrugProfile& profile, QWidget* parent = nullptr);
  ~TForm1() override;

  const DrugProfile& profile() const { return profile_; }
  void setShellHooks(ShellHooks hooks) { hooks_ = std::move(hooks); }
  const ShellHooks& shellHooks() const { return hooks_; }

  // ---- The case ----
  // The patient, the run, the plan, the bolus line and what the files get: the window forwards
  // what the user does and shows what changed.
  const BedsideSession& session() const { return session_; }
  BedsideSession& session() { return session_; }  // tests drive it as the window does
  TrendWindow* trendWindow() const { return trendWindow_; }
  bool firstShowDone = false;
  bool trayWasAvailable_ = true;
  void followNotificationArea();  // each second, with the clock
  TrayIconData trayIconData;

  // ---- Handlers (public so tests can drive them as the platform would) ----
  void init();     // creation (window/form1_init.cpp)
  void onshow();   // shown (shell)
  void onclose();  // closed (shell)
  void TrayIconMessage(std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam);
  void InitiateTrayIconData(TrayIconData& data, const QIcon& icon, const QString& tip);
  // patient entry (window/patient_entry.cpp)
  void AgeEditKeyPress(int key, bool& consumed);
  void HeightEditKeyPress(int key, bool& consumed);
  void WeightEditKeyPress(int key, bool& consumed);
  void GenderbuttonClick();
  void OpioidbuttonClick();
  void ConfirmPatientClick();
  bool isMale() const;
  void ShowInputError(const QString& message);
  void BeepTone(std::uint16_t frequencyHz, std::uint16_t durationMs);
  // rate entry (window/rate_entry.cpp)
  void InfRateEditChange();
  void setRateExit();
  void InfRateEditKeyPress(int key, bool& consumed);
  void ChangebuttonClick();
  void RateReminderStep();  // as the tick does: counts the pending change, queues the reminder
  void ShowRateReminder();  // after the tick: the reminder box, one at a time
  // bolus entry (window/bolus_entry.cpp)
  void BolusEditKeyPress(int key, bool& consumed);
  void GiveBolusClick();
  // the syringe (window/syringe_entry.cpp)
  void SyringeConcEditDone();
  void SyringeVolumeEditDone();
  void NewSyringeClick();
  // run control and clocks (window/run_control.cpp)
  void StartButtonClick();
  void AbortButtonClick();
  void Timer1Timer();
  void Timer2Timer();
  void Timer3Timer();
  // data log (window/data_log.cpp)
  void OpenDataLog();
  void LogRows(const std::vector<SessionRow>& rows);
  void CloseDataLog();
  void CloseDataLogAtExit();
  // help
  void BitBtn1Click();
  // trend (window/trend_link.cpp)
  void TrendButtonClick();
  // marks and late corrections (window/events_link.cpp)
  void EventsButtonClick();
  void AddMark(const QString& text);
  std::optional<QString> CorrectEntry(const EntryCorrection& correction);
  void UndoCorrection();
  EventsWindow* eventsWindow() const { return eventsWindow_; }
  // the other drug's program (window/pair_link.cpp): its patient taken, the interaction window
  void TakePartnerPatientClick();
  void InteractionButtonClick();
  InteractionWindow* interactionWindow() const { return interactionWindow_; }
  // dosing advice (window/plan_link.cpp): a target of 0 ends the plan
  void SetPlanRequest(double target, std::size_t row, double changeEverySeconds,
                      double syringePerMl);
  const BedsidePlan& plan() const { return session_.plan(); }
  // After the disclaimer: a run whose program ended in the middle of it is offered, and on the
  // user's word picked up where the clock has it (window/run_resume.cpp).
  void OfferToResume();
  // Close and Abort during a run ask first; false when the user keeps the run.
  bool AgreeToEndRun();
  // Runs a step once the handler now running has returned: boxes that a tick raises open
  // there, so that no box ever holds the tick or the model's time back (run_control.cpp).
  void afterTick(std::function<void()> step);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;  // pair_link.cpp: the partner is told

 private:
  // ---- Controls (names as designed; tests find them by name) ----
  QLabel* Label3 = nullptr;
  QPushButton* BitBtn1 = nullptr;  // help
  QLabel* Label20 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label11 = nullptr;
  QLineEdit* AgeEdit = nullptr;
  QLabel* Label6 = nullptr;
  QLineEdit* HeightEdit = nullptr;
  QLabel* Label7 = nullptr;
  QLineEdit* WeightEdit = nullptr;
  QPushButton* Genderbutton = nullptr;
  QPushButton* ConfirmPatient = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* datafileopenlabel = nullptr;
  QLineEdit* datafilename = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* BMIlabel = nullptr;
  QLabel* Label5 = nullptr;
  QLineEdit* InfRateEdit = nullptr;
  QPushButton* Changebutton = nullptr;
  QPushButton* StartButton = nullptr;
  QLabel* Infratelabel = nullptr;
  QFrame* Panel1 = nullptr;
  QPushButton* AbortButton = nullptr;
  QPushButton* BitBtn3 = nullptr;  // close
  QLabel* Label18 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  // below the concentrations: the bolus entry, its line, then the trend
  QLabel* BolusLabel = nullptr;
  QLineEdit* BolusEdit = nullptr;
  QPushButton* BolusButton = nullptr;
  QLabel* Bolusline = nullptr;
  QPushButton* TrendButton = nullptr;
  QPushButton* EventsButton = nullptr;  // below the trend: the record's events and marks
  QPushButton* SaveReportButton =
      nullptr;  // below the trend: the run's case report (report_link.cpp)
  // on the rate line's row: the plan's step that is due, or its next one
  QLabel* Planline = nullptr;
  // inside Panel1
  QLabel* Label17 = nullptr;
  QLabel* Label15 = nullptr;
  QLabel* Label16 = nullptr;
  QLabel* Label19 = nullptr;
  QLabel* Label12 = nullptr;
  QLabel* Jameslabel = nullptr;
  QLabel* James1label = nullptr;
  QLabel* Label13 = nullptr;
  QLabel* Humelabel = nullptr;
  QLabel* Hume1label = nullptr;
  QLabel* Label14 = nullptr;
  QLabel* Hanlabel = nullptr;
  QLabel* Han1label = nullptr;
  QLabel* Label21 = nullptr;  // "Eleveld": the fourth row, its own model beside the three
  QLabel* Eleveldlabel = nullptr;
  QLabel* Eleveld1label = nullptr;
  QPushButton* Opioidbutton = nullptr;  // propofol only: "with opioids" / "no opioids"
  QLabel* FFMlabel = nullptr;           // Eleveld's body size, above the lean body masses
  // below the bolus line (syringe_entry.cpp): the syringe, what has been given, when it is empty
  QLabel* SyringeLabel = nullptr;
  QComboBox* SyringeBox = nullptr;       // propofol: 10 or 20 mg/ml
  QLineEdit* SyringeConcEdit = nullptr;  // remifentanil: as made up, mcg/ml
  QLabel* SyringeConcUnit = nullptr;
  QLineEdit* SyringeVolumeEdit = nullptr;
  QLabel* SyringeVolumeUnit = nullptr;
  QPushButton* NewSyringeButton = nullptr;
  QLabel* Doseline = nullptr;
  QLabel* Syringeline = nullptr;
  QLabel* Bislabel = nullptr;  // propofol only: the Eleveld BIS (bis_readout.cpp)
  // at the foot, once a partner is seen, and beside Trend while linked (pair_link.cpp)
  QLabel* Linkline = nullptr;
  QPushButton* TakePatientButton = nullptr;
  QPushButton* InteractionButton = nullptr;
  // without a window
  QTimer* Timer1 = nullptr;
  QTimer* Timer2 = nullptr;
  TThreadedTimer* Timer3 = nullptr;

  QDateTime runStartDateTime_;
  bool dataFileOpen_ = false;
  std::unique_ptr<TextFile> dataFile_;
  QString saveDialogFileName_;  // SaveDialog1 keeps the last name and offers it again
  // The trend draws the run's record from Start; the window is created on first use.
  bool trendHasRun_ = false;
  TrendWindow* trendWindow_ = nullptr;

  void buildDesign();      // window/form1_design.cpp
  void connectHandlers();  // window/form1_init.cpp
  QString currentCaption() const { return windowTitle(); }

  static SessionSetup SessionSetupFor(const DrugProfile& profile);  // case_record_log.cpp
  const DrugProfile& profile_;
  BedsideSession session_;
  ShellHooks hooks_;

  // Private helpers of each file go in that file's section below, to keep edits apart.
  // -- form1_design.cpp / form1_init.cpp / form1_shell.cpp --
  void buildConcentrationPanel();
  void buildBolusEntry();
  void buildTimers();
  void buildTabOrder();
  void nameForScreenReaders();  // form1_access.cpp
  // Alt+P: the concentrations panel takes the focus and its figures are Tab stops until the
  // focus leaves it for another control of the window (form1_access.cpp).
  void offerFiguresToKeyboard();
  void takeFiguresIntoTabWalk(bool taken);
  bool inFigures(const QWidget* widget) const;
  void markFigureFocus(QWidget* widget, bool focused);
  // Cut before the controls go: each one destroyed moves the focus, which would call into a
  // window no longer there.
  QMetaObject::Connection figureFocusWatch_;
  std::array<QLabel*, 8> figureLabels() const;
  void dispatchKeyPress(QObject* edit, int key, bool& consumed);
  void SetEnabled(QWidget* control, bool enabled);
  bool keepFocusGivenUp(QObject* watched, const QFocusEvent* event);
  bool focusGivenUp_ = false;           // a control was disabled under the focus, and none has it
  QWidget* focusToGiveBack_ = nullptr;  // that control, while none has the focus
  // -- patient_entry.cpp / rate_entry.cpp --
  void lockPatientEntry();
  void showConfirmedPatient();
  void showOpioids();
  void openPatientEntry();  // inputs and Confirm enabled, Start disabled
  bool confirmTypedRate();  // false when the text was refused, which changes nothing
  // A rate the program takes: in the drug's unit, and as typed when typed in ml/h.
  struct AcceptedRate {
    double rate = 0;
    std::optional<TypedAs> typed;
  };
  std::optional<AcceptedRate> acceptTypedRate(const QString& refusedToo);
  QString RateAboveHardLimitText() const;
  void applyConfirmedRate(const AcceptedRate& accepted);  // now
  void showConfirmedRate(double rate, const std::optional<TypedAs>& typed = std::nullopt);
  std::optional<std::int64_t> lastRateKeyMs_;  // on the monotonic clock
  void refuseRate(const QString& reason);
  void showPendingCue(bool pending);
  QString bolusAmountText(double dose) const;  // "140 mg (2 mg/kg)"
  void refuseBolus(const QString& reason);
  QString bolusAboveHardLimitText() const;
  void giveBolus(double dose, const std::optional<TypedAs>& typed);
  void showBolusLine();
  void enableBolusEntry(bool enabled);
  bool reminderOpen_ = false;
  bool toneFailureReported_ = false;  // BeepTone tells of a failed tone once per program run
  // -- run_control.cpp / data_log.cpp --
  // What a command changed, shown, written and handed on; the command's own effects first.
  void takeChange(const SessionChange& change);
  void showTicks(const SessionChange& change);
  void startElapsedInStepWithClock();
  void showElapsed();
  void showClock();
  void showRunGoing();
  void reportTickFailure();
  bool tickFailureReported_ = false;
  void showTickOutputs(const TickConcentrations& concentrations);
  void showSecondOutputs(const TickConcentrations& concentrations);
  void showFigure(QLabel* label, double value);
  void resetConcentrationLabels();
  void markConcentrationsStale(bool stale);
  QStringList dataHeader() const;
  QString dataRow(const SessionRow& row) const;
  SaveDialogRequest dataFileRequest();  // SaveDialog1
  void keepDataLine(const QString& line);
  int writeUnwrittenData();
  qsizetype dataRowsNotOnDisk() const;
  int closeDataFile();
  void keepRowsNotOnDisk();
  // Every line written for the file, as its bytes: the header, then the rows. The file holds the
  // first dataLinesOnDisk_; the rest it refused, or lost with the file itself, and gets later.
  QList<QByteArray> dataLines_;
  qsizetype dataLinesOnDisk_ = 0;
  bool dataFailureReported_ = false;  // one box for an outage, whatever else fails in it
  // -- case_record_log.cpp --
  // The run's case record (bedside/case_record.h), opened at Start, every line on the disk
  // before the next. Its path: beside the data file, else among the user's data.
  QString caseRecordPath() const;
  QString caseRecordInDataFolder() const;
  void createCaseRecordInDataFolder();
  RecordStart recordStart() const;
  void openCaseRecord();
  void writeRecordLines(const std::vector<std::string>& lines);
  void closeCaseRecord();
  void checkCaseRecord();
  std::unique_ptr<TextFile> caseRecord_;
  QString caseRecordPath_;                  // of the record now written
  bool caseRecordFailureReported_ = false;  // once a run
  // -- run_resume.cpp --
  // A run in progress is marked among the user's data until it ends; a mark whose record no
  // program holds is a run its program left.
  void markRunInProgress();
  void forgetRunMarker();
  bool offerRun(const QString& marker);
  bool resumeRun(const CaseRecord& record, const QString& recordPath);
  void reopenDataFile(const CaseHeader& header);
  void startTickOnTheRunsGrid();
  QString runMarker_;
  // -- plan_link.cpp --
  void makePlan(bool recordLeftIt);
  // Abort ends the plan with the run; the next patient confirmed or Start asks for it again.
  void endPlan();
  void resumePlan();
  void followPlan();
  void showPlan();
  PlanTextContext planContext() const;
  PlanRequest planRequest_;
  double syringePerMl_ = 0;
  QString planNote_;
  QString planEndedAt_;
  // -- syringe_entry.cpp --
  void buildSyringeEntry();
  QWidget* syringeConcentrationControl() const;
  void setSyringeConcentration(double perMl);  // refused during a run
  void showSyringeConcentration();
  bool readSyringeVolume();
  std::optional<QString> mlPerHourText(double rate, const std::optional<TypedAs>& typed) const;
  QString rateLineText(double rate, const std::optional<TypedAs>& typed) const;
  void showGiven();
  void showSyringeEmpty(std::int64_t nowMs);
  bool syringeWarned_ = false;  // heard once for the syringe in
  // -- bis_readout.cpp --
  void buildBisReadout();
  void showBis(double eleveldEffect);
  // -- pair_link.cpp --
  void connectPartner();
  void tellPartner();
  void partnerMessage(const QString& message);
  void partnerLeft();
  bool linked() const;
  QString linkText() const;
  void buildLinkRow();
  void showLink();
  CaseRecord ownRecord() const;
  std::int64_t wallNowMs() const;
  void followPartner();
  std::unique_ptr<PartnerLink> link_;
  bool partnerPresent_ = false;
  LinkFault linkFault_ = LinkFault::None;
  std::optional<CaseRecord> partnerRecord_;  // as last read; never written anywhere
  std::optional<PatientRecord> toldPatient_;
  std::optional<QRect> partnerFrame_;  // the partner's main window, as it told
  bool placedBesidePartner_ = false;
  static constexpr int kFramingLooks = 10;
  int framingLooks_ = 0;
  bool framingLookQueued_ = false;
  void openBesidePartner();
  void partnerShown();
  QRect trendGeometry_;
  QRect eventsGeometry_;
  InteractionWindow* interactionWindow_ = nullptr;
  Interaction interaction_;  // goes on from the last tick it computed
  // -- trend_link.cpp --
  void trendRunStarted();
  void trendRateConfirmed();
  void pushTrend();
  // -- events_link.cpp --
  void buildMarkKeys();
  void eventsChanged();  // after every record line: the list and the trend's marks
  void takeReplayed(const SessionChange& change);
  EventsWindow* eventsWindow_ = nullptr;
  // -- data_log.cpp: rows computed again after a correction replace the file's --
  void replaceDataRows(const std::vector<SessionRow>& rows);
  // -- report_link.cpp --
  // "Save report...": the case report of the run now or the last one, from its record.
  void SaveReportButtonClick();
  QString lastReportName_;
};

}  // namespace velmora
