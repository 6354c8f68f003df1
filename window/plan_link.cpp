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
  // The advice's syringe is the run's: one setting, which a run keeps.
  setSyringeConcentration(syringePerMl);
  makePlan(false);
}

// From the state the run has reached (before Start, an empty body at Start), for the confirmed
// patient; none without one. After Abort none until it is resumed: it would ask at once for a
// bolus that nobody is to give.
void TForm1::makePlan(bool recordLeftIt) {
  planNote_.clear();
  const bool asked = planRequest_.target > 0;
  const bool made = session_.MakePlan(planRequest_);
  if (!made) session_.ClearPlan();
  if (asked && session_.planEnded()) {
    planNote_ =
        QStringLiteral("Plan ended at ") + planEndedAt_ + QStringLiteral(": the run was aborted.");
  } else if (asked && session_.hasPatient()) {
    if (made && recordLeftIt) {
      planNote_ = QStringLiteral("Re-planned at ") + LongTimeText(ToDays(services().now())) +
                  QStringLiteral(": the record left the plan.");
    } else if (!made) {
      planNote_ = QStringLiteral("No plan: the model gives none for this patient.");
    }
  }
  showPlan();
}

void TForm1::endPlan() {
  planEndedAt_ = LongTimeText(ToDays(services().now()));
  makePlan(false);
}

void TForm1::resumePlan() {
  makePlan(false);
}

// After the ticks of a catch-up: each is checked, and a record that left the plan gets a new
// one from the state it has reached.
void TForm1::followPlan() {
  switch (session_.FollowPlan(planRequest_)) {
    case PlanFollow::None:
      return;
    case PlanFollow::Renewed:  // its hours are over: the next ones, from where the run is
      makePlan(false);
      return;
    case PlanFollow::Left:
      makePlan(true);
      return;
    case PlanFollow::Kept:
      showPlan();
      return;
  }
}

PlanTextContext TForm1::planContext() const {
  PlanTextContext context;
  context.profile = &profile();
  context.weightKg = session_.patient().weightKg;
  context.syringePerMl = syringePerMl_;
  if (session_.running()) context.startTime = runStartDateTime_;
  return context;
}

void TForm1::showPlan() {
  const PlanTextContext context = planContext();
  const std::optional<std::size_t> due = session_.DuePlanStep();
  const BedsidePlan& plan = session_.plan();
  QString text;
  if (due) {
    text = PlanStepText(plan.steps()[*due], true, context);
  } else if (const std::optional<std::size_t> next = session_.NextPlanStep()) {
    text = PlanNextText(plan.steps()[*next], context);
  }
  SetCaption(Planline, text);
  Planline->setAutoFillBackground(due.has_value());
  QFont font = Planline->font();
  font.setBold(due.has_value());
  Planline->setFont(font);
  if (trendWindow_ != nullptr) trendWindow_->showPlan(plan, context, due, planNote_);
}

}  // namespace velmora
