// The trend window: the run's curves from Start, the next 20 minutes at the confirmed rate and
// with the infusion stopped, the wake-up level and, per variant, the wake-up and halving times.
// The engine computes every number; this window only turns them into series and texts. It is
// created on first use and computes nothing while hidden.
#pragma once

#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "engine/projection.h"
#include "profiles/drug_profile.h"

class QChart;
class QChartView;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QValueAxis;

namespace velmora {

class TrendWindow : public QWidget {
 public:
  // `mainWindow` owns it; hiding that window hides this one too and showing brings it back.
  TrendWindow(const DrugProfile& profile, QWidget* mainWindow);
  ~TrendWindow() override;

  // Start: no curves until the first tick.
  void clearRun();
  // A tick or a confirmed rate: what the run was given so far, and the rate confirmed now.
  // `record` must outlive this window or the next clearRun.
  void setRun(const InfusionRecord& record, double rate);

  double wakeLevel() const { return level_; }
  bool saveImage(const QString& fileName) const;  // PNG, or SVG by the name's suffix

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;  // a new desktop theme recolours the chart

 private:
  struct VariantSeries {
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
  bool catchUp();
  void refresh();
  void drawHistory(double& top);
  void drawProjections(double& top);
  void drawLevelAndAxes(double top);
  void showReadouts();

  const DrugProfile& profile_;
  QWidget* mainWindow_;
  double level_ = 1.0;
  bool hiddenWithMain_ = false;
  QString lastImageName_;

  // The run as last given; nothing before the first Start. The history is replayed from the
  // record when shown, so nothing is computed while the window is hidden.
  const InfusionRecord* record_ = nullptr;
  bool hasRun_ = false;
  RunHistory history_;
  PatientRecord patient_{};
  double rate_ = 0;
  std::optional<PatientRecord> washoutPatient_;  // whose stopped systems washouts_ are
  std::vector<Washout> washouts_;

  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QValueAxis* timeAxis_ = nullptr;
  QValueAxis* concentrationAxis_ = nullptr;
  std::vector<VariantSeries> series_;
  QLineSeries* levelLine_ = nullptr;
  QLineEdit* levelEdit_ = nullptr;
  QLabel* levelError_ = nullptr;
  std::vector<QLabel*> readouts_;
  QPushButton* saveButton_ = nullptr;
  QPushButton* copyButton_ = nullptr;
};

}  // namespace velmora
