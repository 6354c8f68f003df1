// "Propofol and remifentanil": what the two effect sites mean together, for each pairing of
// body-size equation and model. An isobologram (propofol's effect site across, remifentanil's
// up) with the 50 % and 90 % lines of P_TOL and P_TOSS, each pairing's point now, its path since
// Start, the next 20 minutes at the rates and, dotted, with both stopped; beside it each
// pairing's P_TOL, P_TOSS and the time to return of response. The figures come computed
// (bedside/interaction.h); this window only draws them. Created on first use.
#pragma once

#include <QRect>
#include <QWidget>
#include <optional>
#include <vector>

#include "bedside/interaction.h"

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QValueAxis;

namespace velmora {

class InteractionWindow : public QWidget {
 public:
  // `partnerFrame`: the other program's main window, which it covers neither of where it can.
  InteractionWindow(QWidget* mainWindow, const std::optional<QRect>& partnerFrame);
  ~InteractionWindow() override;

  void showFigures(const InteractionFigures& figures);
  // No figures, and why (one line): the partner gone, different patients...
  void showRefusal(const QString& reason);
  bool saveImage(const QString& fileName, bool svg) const;  // PNG, or SVG

 protected:
  void changeEvent(QEvent* event) override;  // a new desktop theme recolours the chart
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct PairingSeries {
    QScatterSeries* now = nullptr;
    QLineSeries* path = nullptr;
    QLineSeries* ahead = nullptr;
    QLineSeries* stopped = nullptr;
  };
  void buildChart();
  void buildControls();
  void applyColours();
  void openBesideMainWindows(const std::optional<QRect>& partnerFrame);
  void drawIsoboles(double remifentanilTop);
  void saveImageClicked();

  QWidget* mainWindow_;
  bool isobolesDrawn_ = false;  // for the remifentanil axis's top now
  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QValueAxis* propofolAxis_ = nullptr;
  QValueAxis* remifentanilAxis_ = nullptr;
  std::vector<QLineSeries*> isoboles_;  // P_TOL 50, 90, P_TOSS 50, 90
  std::vector<PairingSeries> pairings_;
  std::vector<QLabel*> figureLines_;
  QLabel* status_ = nullptr;
  QString lastImageName_;
};

}  // namespace velmora
