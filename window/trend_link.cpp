// The main window's side of the trend: the Trend button, and what the run is given, recorded at
// Start, at every tick and at every confirmed rate and handed to the trend window if it exists.
#include "window/trend_window.h"
#include "window/unit1.h"

namespace velmora {

void TForm1::TrendButtonClick() {
  if (trendWindow == nullptr) {
    trendWindow = new TrendWindow(profile(), this);  // on first use: start-up never pays
    trendWindow->setPlanRequested(
        [this](double target, std::size_t row, double changeEverySeconds, double syringePerMl) {
          SetPlanRequest(target, row, changeEverySeconds, syringePerMl);
        });
    const TrendWindow::RefreshHold drawOnce(trendWindow);
    pushTrend();
    showPlan();
  }
  trendWindow->show();
  trendWindow->raise();
  trendWindow->activateWindow();
}

void TForm1::trendRunStarted() {
  trendHasRun = true;
  if (trendWindow != nullptr) trendWindow->clearRun();
}

void TForm1::trendRateConfirmed() {
  if (!Timer3->enabled()) return;  // outside a run the trend keeps the last run's rate
  pushTrend();
}

// The window is told once all the ticks due have been computed.
void TForm1::pushTrend() {
  if (trendWindow == nullptr || !trendHasRun) return;
  trendWindow->setRun(bedside);
}

}  // namespace velmora
