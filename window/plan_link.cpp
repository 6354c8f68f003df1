// The main window's side of the dosing advice: the plan the trend asks for, made from the run's
// state, followed tick by tick and made again when the record leaves it; the step due shown on
// the rate line's row. The program never gives a dose itself.
#include "platform/formats.h"
#include "platform/services.h"
#include "window/plan_texts.h"
#include "window/trend_window.h"
#include "window/unit1.h"
#include "window/widget_props.h"

namespace velmora {

void TForm1::SetPlanRequest(double target, std::size_t row, double changeEverySeconds,
                            double syringePerMl) {
  planRequest_ = PlanRequestFor(profile(), target, row, changeEverySeconds);
  syringePerMl_ = syringePerMl;
  makePlan(false);
}

// From the state the run has reached (before Start, an empty body at Start), for the confirmed
// patient; none without one. After Abort none until it is resumed: it would ask at once for a
// bolus that nobody is to give.
void TForm1::makePlan(bool recordLeftIt) {
  plan_.Clear();
  planNote_.clear();
  const bool asked = planRequest_.target > 0;
  if (asked && planEnded_) {
    planNote_ =
        QStringLiteral("Plan ended at ") + planEndedAt_ + QStringLiteral(": the run was aborted.");
  } else if (asked && confirmedPatient.weightKg > 0) {
    if (plan_.Make(bedside, tickPatient(), planRequest_) && recordLeftIt) {
      planNote_ = QStringLiteral("Re-planned at ") + LongTimeText(ToDays(services().now())) +
                  QStringLiteral(": the record left the plan.");
    } else if (!plan_.active()) {
      planNote_ = QStringLiteral("No plan: the model gives none for this patient.");
    }
  }
  showPlan();
}

void TForm1::endPlan() {
  planEnded_ = true;
  planEndedAt_ = LongTimeText(ToDays(services().now()));
  makePlan(false);
}

void TForm1::resumePlan() {
  planEnded_ = false;
  makePlan(false);
}

// After the ticks of a catch-up: each is checked, and a record that left the plan gets a new
// one from the state it has reached.
void TForm1::followPlan() {
  if (!plan_.active()) return;
  if (bedside.record().ticks() >= plan_.endTick()) {
    makePlan(false);  // its hours are over: the next ones, from where the run is
    return;
  }
  if (!plan_.Check(bedside.record(), tickPatient().weightKg)) {
    makePlan(true);
    return;
  }
  showPlan();
}

PlanTextContext TForm1::planContext() const {
  PlanTextContext context;
  context.profile = &profile();
  context.weightKg = confirmedPatient.weightKg;
  context.syringePerMl = syringePerMl_;
  if (bedside.running()) context.startTime = runStartDateTime;
  return context;
}

// The step the next tick takes: due while its bolus is not given or its rate not confirmed.
std::optional<std::size_t> TForm1::dueStep() const {
  if (!plan_.active()) return std::nullopt;
  const auto next = static_cast<std::size_t>(bedside.running() ? bedside.ticksDone() : 0);
  const std::optional<std::size_t> index = plan_.StepAt(next);
  if (!index) return std::nullopt;
  const BedsideStep& step = plan_.steps()[*index];
  const bool bolusDue =
      bedside.pendingBolusDose() == 0 && plan_.BolusOutstanding(bedside.record(), *index);
  // A rate confirmed early for the step that follows is not undone.
  const double rate = bedside.confirmedRate();
  const bool rateDue = !SameRate(rate, step.rate) && !plan_.EarlyFor(next, rate);
  if (bolusDue || rateDue) return index;
  return std::nullopt;
}

void TForm1::showPlan() {
  const PlanTextContext context = planContext();
  const std::optional<std::size_t> due = dueStep();
  QString text;
  if (due) {
    text = PlanStepText(plan_.steps()[*due], true, context);
  } else if (plan_.active()) {
    const auto next = static_cast<std::size_t>(bedside.running() ? bedside.ticksDone() : 0);
    const std::optional<std::size_t> now = plan_.StepAt(next);
    const std::size_t following = now ? *now + 1 : 0;
    if (following < plan_.steps().size()) text = PlanNextText(plan_.steps()[following], context);
  }
  SetCaption(Planline, text);
  Planline->setAutoFillBackground(due.has_value());
  QFont font = Planline->font();
  font.setBold(due.has_value());
  Planline->setFont(font);
  if (trendWindow != nullptr) trendWindow->showPlan(plan_, context, due, planNote_);
}

}  // namespace velmora
