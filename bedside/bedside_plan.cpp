/*
 * Turns a target for one row into rate and bolus steps on the run's ticks, then judges the growing
 * record against them. Make fills the steps and sets the tick from which checking starts; Check
 * walks forward from there one tick at a time, with StepAt and RateAt giving what was due. Planned
 * writes the same steps into a copy of the record, for a look ahead. Without steps nothing is
 * judged, so a cleared plan passes each check.
 */
#include "bedside/bedside_plan.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double kTick = kTickSeconds;

}  // namespace

// The margin is absolute, 1e-9, for planned rates up to 1 in size and grows in proportion above
// that.
bool SameRate(double confirmed, double planned) {
  return std::abs(confirmed - planned) <= 1e-9 * std::max(1.0, std::abs(planned));
}

bool BedsidePlan::Make(const BedsideRun& run, const PatientRecord& patient,
                       const PlanRequest& request) {
  // Cleared before any test, so a refused request leaves no earlier plan in force.
  steps_.clear();
  checked_ = 0;
  request_ = request;
  const ModelChoice& main = run.record().model();
  const std::size_t mainVariants = VariantCount(main.model);
  const bool second = request.row >= mainVariants;
  // Written as a negation so that a NaN target is refused too. A row equal to the variant count
  // means the second model.
  if (!(request.target > 0) || (second && !run.secondModel()) || request.row > mainVariants) {
    return false;
  }
  const ModelChoice& model = second ? *run.secondModel() : main;
  const std::size_t variant = second ? 0 : request.row;
  const ModelRun& state = second ? run.secondRun() : run.run();
  const std::size_t tick = run.running() ? static_cast<std::size_t>(run.ticksDone()) : 0;
  StateVector start{};
  if (tick > 0 && variant < state.variants.size()) start = state.variants[variant].startState;

  const double seconds = static_cast<double>(tick) * kTick;
  // Plan times count from Start, not from now, so the end is the present time plus the horizon.
  const PlanOptions options{request.changeEverySeconds, request.rateStep, request.minBolusPerKg,
                            seconds + request.horizonSeconds};
  std::vector<PlanStep> plan;
  try {
    plan = PlanToTarget(VariantModelParameters(model, variant, patient), patient.weightKg,
                        run.record().ratePerMinuteFactor(), start, {{seconds, request.target}},
                        options);
  } catch (const std::exception&) {
    return false;  // a patient the model cannot take: no advice rather than a wrong one
  }
  for (const PlanStep& step : plan) {
    if (!std::isfinite(step.bolusPerKg) || !std::isfinite(step.rate)) {
      steps_.clear();
      return false;
    }
    // Rounded, because a time a hair under a tick boundary would otherwise fall one tick early:
    // 299.9999 s at 5 s ticks gives 60, not 59.
    steps_.push_back(
        {static_cast<std::size_t>(std::lround(step.seconds / kTick)), step.bolusPerKg, step.rate});
  }
  endTick_ = tick + static_cast<std::size_t>(request.horizonSeconds / kTick);
  // Ticks before the plan began are not held against it.
  checked_ = tick;
  return active();
}

std::optional<std::size_t> BedsidePlan::StepAt(std::size_t tick) const {
  std::optional<std::size_t> found;
  // Relies on the steps standing in time order.
  for (std::size_t i = 0; i < steps_.size() && steps_[i].tick <= tick; ++i) found = i;
  return found;
}

// Before the plan, what the record went at.
double BedsidePlan::RateAt(std::size_t tick, const InfusionRecord& record) const {
  const std::optional<std::size_t> step = StepAt(tick);
  return step ? steps_[*step].rate : record.InputFor(tick).rate;
}

bool BedsidePlan::Check(const InfusionRecord& record, double weightKg) {
  for (; checked_ < record.ticks(); ++checked_) {
    // The count stays at the tick that failed, so the next call tests that tick again.
    if (!TickKept(record, checked_, weightKg)) return false;
  }
  return true;
}

bool BedsidePlan::TickKept(const InfusionRecord& record, std::size_t tick, double weightKg) const {
  if (steps_.empty() || tick < firstTick()) return true;
  if (tick >= endTick_) return false;
  const double rate = record.InputFor(tick).rate;
  const std::optional<std::size_t> step = StepAt(tick);
  const bool begins = step && steps_[*step].tick == tick;
  const std::optional<std::size_t> next = StepAt(tick + 1);
  // With steps at ticks 0 and 60, tick 59 may already have the new rate and tick 60 may still have
  // the old one; tick 61 must have the new.
  const bool nextBegins = next && next != step;
  // A change confirmed a tick early or a tick late is the plan's: a rate acts from the tick in
  // progress, and the user confirms it about when the plan says.
  const bool rateKept = SameRate(rate, RateAt(tick, record)) ||
                        (begins && tick > 0 && SameRate(rate, RateAt(tick - 1, record))) ||
                        (nextBegins && SameRate(rate, RateAt(tick + 1, record)));
  return rateKept && BolusKept(record, tick, weightKg);
}

// A bolus is the plan's when it comes at its step or a tick later and is the size shown.
bool BedsidePlan::BolusKept(const InfusionRecord& record, std::size_t tick, double weightKg) const {
  auto bolusStep = [this](std::size_t at) -> const BedsideStep* {
    for (const BedsideStep& step : steps_) {
      if (step.tick == at && step.bolusPerKg > 0) return &step;
    }
    return nullptr;
  };
  const BedsideStep* dueNow = bolusStep(tick);
  const BedsideStep* dueBefore = tick > 0 ? bolusStep(tick - 1) : nullptr;
  const bool givenBefore = dueBefore != nullptr && record.InputFor(tick - 1).bolusPerKg > 0;
  const double given = record.InputFor(tick).bolusPerKg * weightKg;
  if (given == 0) return dueBefore == nullptr || givenBefore;  // overdue by a tick: left
  // A bolus already given at its own tick cannot excuse a second one a tick later.
  const BedsideStep* due = dueNow != nullptr ? dueNow : (givenBefore ? nullptr : dueBefore);
  if (due == nullptr) return false;  // a bolus the plan does not give
  // Half a step allows for rounding: 8.6 planned and 9 given differ by 0.4, within 0.5 for a step
  // of 1.
  return std::abs(given - due->bolusPerKg * weightKg) <= request_.bolusStepDose / 2 + 1e-9 * given;
}

InfusionRecord BedsidePlan::Planned(InfusionRecord record, const PatientRecord& patient,
                                    std::size_t endTick) const {
  const std::size_t now = record.ticks();
  if (now < endTick) {
    record.SetPatient(now, patient);
    // Carries on the rate of a step that began before now, since the loop below skips it along
    // with its bolus.
    record.SetRate(now, RateAt(now, record));
  }
  for (const BedsideStep& step : steps_) {
    if (step.tick < now || step.tick >= endTick) continue;
    record.SetRate(step.tick, step.rate);
    if (step.bolusPerKg > 0) record.AddBolus(step.tick, step.bolusPerKg);
  }
  // The larger of the two, so a record already past the end is not cut short.
  record.SetTicks(std::max(now, endTick));
  return record;
}

}  // namespace velmora
