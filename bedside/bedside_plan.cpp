#include "bedside/bedside_plan.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double kTick = kTickSeconds;

// A step given up to this long before or after the time it shows is the plan's.
constexpr std::size_t kStepLeewaySeconds = 30;
static_assert(kStepLeewaySeconds % kTickSeconds == 0);
constexpr std::size_t kLeewayTicks = kStepLeewaySeconds / kTickSeconds;
// A rate acts from the moment it is confirmed: the record starts tick k at it when it was
// confirmed in (5k - 5, 5k] s from Start. For a step at tick T, that is from tick T - 5 to
// tick T + 6.
constexpr std::size_t kRateEarlyTicks = kLeewayTicks - 1;
constexpr std::size_t kRateLateTicks = kLeewayTicks;
// A bolus acts when it is given; it counts for the first tick that starts at or after then
// (BolusFor): tick k when given in (5k - 5, 5k] s, so tick T - 5 to tick T + 6.
constexpr std::size_t kBolusEarlyTicks = kLeewayTicks - 1;
constexpr std::size_t kBolusLateTicks = kLeewayTicks;

// Per kg, the boluses at the start of `tick` and those inside the tick before it, so that rates
// and boluses given at one moment are compared with the plan's steps at one tick.
double BolusFor(const InfusionRecord& record, std::size_t tick) {
  double perKg = tick < record.ticks() ? record.InputFor(tick).bolusPerKg : 0;
  if (tick == 0) return perKg;
  for (const TickEvent& event : record.InputFor(tick - 1).events) {
    if (event.kind == TickEvent::Kind::Bolus) perKg += event.value;
  }
  return perKg;
}

// The first tick from `from` to `to` with a bolus in the record, if any.
std::optional<std::size_t> BolusBetween(const InfusionRecord& record, std::size_t from,
                                        std::size_t to) {
  for (std::size_t tick = from; tick <= to && tick < record.ticks(); ++tick) {
    if (BolusFor(record, tick) > 0) return tick;
  }
  return std::nullopt;
}

}  // namespace

bool SameRate(double confirmed, double planned, double tolerance) {
  return std::abs(confirmed - planned) <= 1e-9 * std::max(1.0, std::abs(planned)) + tolerance;
}

bool BedsidePlan::Make(const BedsideRun& run, const PatientRecord& patient,
                       const PlanRequest& request) {
  steps_.clear();
  checked_ = 0;
  request_ = request;
  const ModelChoice& main = run.record().model();
  const std::size_t mainVariants = VariantCount(main.model);
  const bool second = request.row >= mainVariants;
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
  const PlanOptions options{request.changeEverySeconds, request.rateStep, request.minBolusPerKg,
                            seconds + request.horizonSeconds};
  std::vector<PlanStep> plan;
  const bool computed = ModelComputes([&] {
    plan = PlanToTarget(VariantModelParameters(model, variant, patient), patient.weightKg,
                        run.record().ratePerMinuteFactor(), start, {{seconds, request.target}},
                        options);
  });
  // A patient the model cannot take: no advice rather than a wrong one.
  if (!computed) return false;
  for (const PlanStep& step : plan) {
    if (!std::isfinite(step.bolusPerKg) || !std::isfinite(step.rate)) {
      steps_.clear();
      return false;
    }
    steps_.push_back(
        {static_cast<std::size_t>(std::lround(step.seconds / kTick)), step.bolusPerKg, step.rate});
  }
  endTick_ = tick + static_cast<std::size_t>(request.horizonSeconds / kTick);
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
  return RateKept(record, tick) && BolusKept(record, tick, weightKg);
}

// The rate of the step in force, the one before a step for a while after it began, or the
// step's own for a while before it begins.
bool BedsidePlan::RateKept(const InfusionRecord& record, std::size_t tick) const {
  const double rate = record.InputFor(tick).rate;
  if (SameRate(rate, RateAt(tick, record), request_.rateTolerance) || EarlyFor(tick, rate))
    return true;
  for (const BedsideStep& step : steps_) {
    const bool late = step.tick > 0 && step.tick <= tick && tick < step.tick + kRateLateTicks;
    if (late && SameRate(rate, RateAt(step.tick - 1, record), request_.rateTolerance)) return true;
  }
  return false;
}

bool BedsidePlan::EarlyFor(std::size_t tick, double rate) const {
  for (const BedsideStep& step : steps_) {
    if (tick < step.tick && step.tick <= tick + kRateEarlyTicks &&
        SameRate(rate, step.rate, request_.rateTolerance)) {
      return true;
    }
  }
  return false;
}

// The ticks at which the step's bolus is the plan's, from the plan's first.
std::pair<std::size_t, std::size_t> BedsidePlan::BolusTicks(const BedsideStep& step) const {
  const std::size_t from =
      step.tick > firstTick() + kBolusEarlyTicks ? step.tick - kBolusEarlyTicks : firstTick();
  return {from, step.tick + kBolusLateTicks};
}

bool BedsidePlan::BolusOutstanding(const InfusionRecord& record, std::size_t step) const {
  const BedsideStep& due = steps_[step];
  if (!(due.bolusPerKg > 0)) return false;
  const auto [from, to] = BolusTicks(due);
  return record.ticks() <= to && !BolusBetween(record, from, to);
}

// A bolus is the plan's when it comes about when a step gives one, the first in that time, and is
// the size shown; a step's bolus not given by the end of that time leaves the plan.
bool BedsidePlan::BolusKept(const InfusionRecord& record, std::size_t tick, double weightKg) const {
  const double given = BolusFor(record, tick) * weightKg;
  for (const BedsideStep& step : steps_) {
    if (!(step.bolusPerKg > 0)) continue;
    const auto [from, to] = BolusTicks(step);
    if (tick < from || tick > to) continue;
    const std::optional<std::size_t> first = BolusBetween(record, from, to);
    if (given == 0) {
      if (tick == to && !first) return false;  // not given in time
      continue;
    }
    if (first != tick) continue;  // this step's was given before
    return std::abs(given - step.bolusPerKg * weightKg) <=
           request_.bolusStepDose / 2 + 1e-9 * given;
  }
  return given == 0;  // a bolus the plan does not give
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
