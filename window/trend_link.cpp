// The main window's side of the trend: the Trend button, and what the run is given, told at
// Start, at every tick, confirmed rate, bolus and Abort to the trend window if it exists, which
// keeps its own copies.
#include "window/trend_window.h"
#include "window/unit1.h"

namespace velmora {

void TForm1::TrendButtonClick() {
  if (trendWindow_ == nullptr) {
    trendWindow_ = new TrendWindow(profile(), this);  // on first use: start-up never pays
    trendWindow_->setPlanRequested(
        [this](double target, std::size_t row, double changeEverySeconds, double syringePerMl) {
          SetPlanRequest(target, row, changeEverySeconds, syringePerMl);
        });
    showSyringeConcentration();  // the main window's setting, whatever the trend kept
    showPlan();
    pushTrend();
    eventsChanged();  // the marks so far
  }
  trendWindow_->setPartnerFrame(linked() ? partnerFrame_ : std::nullopt);
  trendWindow_->show();
  trendWindow_->raise();
  trendWindow_->activateWindow();
}

void TForm1::trendRunStarted() {
  trendHasRun_ = true;
  if (trendWindow_ != nullptr) trendWindow_->clearRun();
}

void TForm1::trendRateConfirmed() {
  if (!session_.running()) return;  // outside a run the trend keeps the last run's rate
  pushTrend();
}

// The window is told once all the ticks due have been computed.
void TForm1::pushTrend() {
  if (trendWindow_ == nullptr || !trendHasRun_) return;
  trendWindow_->setRun(session_.run());
}

}  // namespace velmora
