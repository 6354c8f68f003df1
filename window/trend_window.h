// The trend window: the run's curves from Start, the next 20 minutes at the confirmed rate and
// with the infusion stopped, the wake-up level and, per variant, the wake-up and halving times;
// the program's model in its lean-body-mass variants and the Eleveld model beside them, and a
// mark where each bolus entered.
// The engine computes every number; this window only turns them into series and texts. It is
// created on first use and computes nothing while hidden.
#pragma once

#include <QMargins>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "bedside/bedside_plan.h"
#include "bedside/bedside_run.h"
#include "engine/projection.h"
#include "profiles/drug_profile.h"
#include "window/plan_texts.h"

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QValueAxis;
class QVBoxLayout;

namespace velmora {

class TrendWindow : public QWidget {
 public:
  // `mainWindow` owns it; hiding that window hides this one too and showing brings it back.
  TrendWindow(const DrugProfile& profile, QWidget* mainWindow);
  ~TrendWindow() override;

  // Start: no curves until the first tick.
  void clearRun();
  // A tick or a confirmed rate: what the run was given so far, the rate confirmed now and a
  // bolus the next tick takes. `run` must outlive this window or the next clearRun.
  void setRun(const BedsideRun& run);

  double wakeLevel() const { return level_; }

  // Dosing advice: the controls below the plot ask for a plan (a target of 0 for none); the
  // main window makes it and shows it here, its due step standing out, and the chart draws
  // what it would give in place of the projection at the rate. `plan` must outlive this window.
  using PlanRequested = std::function<void(double target, std::size_t row,
                                           double changeEverySeconds, double syringePerMl)>;
  void setPlanRequested(PlanRequested requested) { planRequested_ = std::move(requested); }
  void showPlan(const BedsidePlan& plan, const PlanTextContext& context,
                std::optional<std::size_t> dueStep, const QString& note);
  bool saveImage(const QString& fileName, bool svg) const;  // PNG, or SVG

  // While one is held, what the window is told is drawn once, when the last hold ends: a tick
  // that moves the plan and the run redraws the chart once, not twice.
  class RefreshHold {
   public:
    explicit RefreshHold(TrendWindow* window);  // none without a window
    ~RefreshHold();
    RefreshHold(const RefreshHold&) = delete;
    RefreshHold& operator=(const RefreshHold&) = delete;

   private:
    TrendWindow* window_;
  };

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;       // a new desktop theme recolours the chart
  void keyPressEvent(QKeyEvent* event) override;  // Escape closes, as in a dialog

 private:
  static constexpr int kProjectionTicks = 20 * 12;  // 20 minutes

  // One model's run as replayed from its record, and what the window computed from it.
  struct ModelTrend {
    const InfusionRecord* record = nullptr;
    RunHistory history;
    bool hasRun = false;
    PatientRecord patient{};
    std::optional<PatientRecord> washoutPatient;  // whose stopped systems washouts are
    std::optional<ModelChoice> washoutModel;
    std::vector<Washout> washouts;
    std::vector<ProjectedCurve> atRate, stopped;
  };
  struct VariantSeries {
    std::size_t model = 0;  // in models_
    std::size_t variant = 0;
    QString name;
    QLineSeries* plasma = nullptr;
    QLineSeries* effect = nullptr;
    QLineSeries* ratePlasma = nullptr;
    QLineSeries* rateEffect = nullptr;
    QLineSeries* stoppedEffect = nullptr;
  };

  void buildChart();
  void buildReadouts();
  void applyColours();
  void restoreSettings();
  void openBesideMainWindow();
  void saveGeometrySetting() const;
  void levelEdited();
  void saveImageClicked();
  void copyImage() const;
  static bool catchUp(ModelTrend& model);
  void updateWashouts(ModelTrend& model);
  void project(ModelTrend& model, double bolusDose);
  void refresh();
  void drawHistory(double& top);
  void drawProjections(double& top);
  void drawLevelAndAxes(double top);
  void drawBoluses();
  void showReadouts();
  void describeChart();
  // The plan (window/trend_plan.cpp).
  void buildPlanControls(QVBoxLayout* layout);
  void restorePlanSettings();
  void planEdited();
  double syringePerMl() const;
  bool projectPlan(ModelTrend& model);
  void showPlanList();

  const DrugProfile& profile_;
  QWidget* mainWindow_;
  double level_ = 1.0;
  bool hiddenWithMain_ = false;
  int refreshHolds_ = 0;
  bool refreshHeld_ = false;  // a refresh asked for while held
  QString lastImageName_;

  // The run as last given; nothing before the first Start. The histories are replayed from the
  // records when shown, so nothing is computed while the window is hidden.
  const BedsideRun* run_ = nullptr;
  std::array<ModelTrend, 2> models_;  // the program's model, then the second one

  QChart* chart_ = nullptr;
  QMargins chartMargins_;  // Qt Charts' own, before the legend's columns take their room
  QChartView* view_ = nullptr;
  QValueAxis* timeAxis_ = nullptr;
  QValueAxis* concentrationAxis_ = nullptr;
  std::vector<VariantSeries> series_;
  QLineSeries* levelLine_ = nullptr;
  QScatterSeries* bolusMarks_ = nullptr;
  QLineEdit* levelEdit_ = nullptr;
  QLabel* levelError_ = nullptr;
  std::vector<QLabel*> readouts_;
  QPushButton* saveButton_ = nullptr;
  QPushButton* copyButton_ = nullptr;

  PlanRequested planRequested_;
  const BedsidePlan* plan_ = nullptr;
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
