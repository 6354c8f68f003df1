// The main window's side of the trend: the Trend button, and what the run is given, told at
// Start, at every tick, confirmed rate, bolus and Abort to the trend window if it exists, which
// keeps its own copies.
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
    // From now on it hears each tick as it is computed; those before come with the first setRun.
    bedside.OnTick([this](const BedsideTick& tick) { trendWindow->addTick(tick); });
    showPlan();
    pushTrend();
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
