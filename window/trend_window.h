// The trend window: the run's curves from Start, the next 20 minutes at the confirmed rate and
// with the infusion stopped, the wake-up level and, per variant, the wake-up and halving times;
// the program's model in its lean-body-mass variants and the Eleveld model beside them, and a
// mark where each bolus entered.
// The trend model (bedside/trend_model.h) computes every number; this window only turns them
// into series and texts. It is created on first use and computes nothing while hidden.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "bedside/bedside_plan.h"
#include "bedside/bedside_run.h"
#include "bedside/trend_model.h"
#include "profiles/drug_profile.h"
#include "window/plan_texts.h"
#include "window/trend_chart.h"

class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class TrendWindow : public QWidget {
 public:
  // `mainWindow` owns it; hiding that window hides this one too and showing brings it back.
  TrendWindow(const DrugProfile& profile, QWidget* mainWindow);
  ~TrendWindow() override;

  // What the window is told is drawn once: setRun, which ends every change of the run, draws it
  // at once with the ticks and the plan told before it; a change without one (the plan alone,
  // Start) is drawn when the event loop next runs.

  // Start: no curves until the first tick.
  void clearRun();
  // A tick the run computed: its figures go on the curves as they are, nothing recomputed.
  void addTick(const BedsideTick& tick);
  // The run as it stands, copied: after a tick, a confirmed rate, a bolus and Abort. The first
  // time during a run, the ticks before the window was there come from the run's record.
  void setRun(const BedsideRun& run);

  double wakeLevel() const { return model_.wakeLevel(); }
  // The other program's main window, as its link tells it: the first opening covers neither.
  void setPartnerFrame(std::optional<QRect> frame);
  // The record's marks, drawn on the time axis and listed under the chart (trend_marks.cpp).
  void setMarks(std::vector<TrendMark> marks);

  // Dosing advice: the controls below the plot ask for a plan (a target of 0 for none); the
  // main window makes it and shows it here, its due step standing out, and the chart draws
  // what it would give in place of the projection at the rate. The plan is copied.
  using PlanRequested = std::function<void(double target, std::size_t row,
                                           double changeEverySeconds, double syringePerMl)>;
  void setPlanRequested(PlanRequested requested) { planRequested_ = std::move(requested); }
  void showPlan(const BedsidePlan& plan, const PlanTextContext& context,
                std::optional<std::size_t> dueStep, const QString& note);
  // The run's syringe, one setting with the main window's; a run keeps it.
  void showSyringe(double perMl, bool changeable);
  bool saveImage(const QString& fileName, bool svg) const;  // PNG, or SVG

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;       // a new desktop theme recolours the chart
  void keyPressEvent(QKeyEvent* event) override;  // Escape closes, as in a dialog

 private:
  void buildChart();
  void buildBisCurve();  // propofol only
  void buildReadouts();
  void applyColours();
  void restoreSettings();
  void openBesideMainWindow();
  void saveGeometrySetting() const;
  void levelEdited();
  void saveImageClicked();
  void copyImage() const;
  void told();  // something to draw: once, when the event loop next runs
  void refresh();
  void showReadouts(const TrendPicture& picture);
  void describeChart(const TrendPicture& picture);
  // The plan (window/trend_plan.cpp).
  void buildPlanControls(QVBoxLayout* layout);
  void restorePlanSettings();
  void planEdited();
  double syringePerMl() const;
  void showPlanList();
  // The marks (window/trend_marks.cpp).
  void buildMarks();
  void drawMarks(const TrendPicture& picture);

  const DrugProfile& profile_;
  QWidget* mainWindow_;
  std::optional<QRect> partnerFrame_;
  bool placedByUs_ = false;  // no place remembered, and not shown yet: the first opening's
  bool hiddenWithMain_ = false;
  QString lastImageName_;

  // What it draws, as last told; computed only when drawn, so nothing while hidden.
  TrendModel model_;
  bool undrawn_ = false;  // told something not drawn yet
  bool refreshQueued_ = false;

  TrendChart chart_;
  QChartView* view_ = nullptr;
  QLabel* marksList_ = nullptr;
  QLineEdit* levelEdit_ = nullptr;
  QLabel* levelError_ = nullptr;
  std::vector<QLabel*> readouts_;
  QPushButton* saveButton_ = nullptr;
  QPushButton* copyButton_ = nullptr;

  PlanRequested planRequested_;
  PlanTextContext planContext_;
  std::optional<std::size_t> dueStep_;
  QString planNote_;
  QLineEdit* targetEdit_ = nullptr;
  QComboBox* rowBox_ = nullptr;
  QComboBox* changeEveryBox_ = nullptr;
  QComboBox* syringeBox_ = nullptr;   // propofol: 10 or 20 mg/ml
  QLineEdit* syringeEdit_ = nullptr;  // remifentanil: as made up, mcg/ml
  QLabel* planError_ = nullptr;
  QLabel* planList_ = nullptr;
};

}  // namespace velmora
