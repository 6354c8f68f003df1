#include "bedside/bedside_run.h"

#include <algorithm>
#include <new>

namespace velmora {

BedsideRun::BedsideRun(const ModelChoice& model, double ratePerMinuteFactor,
                       std::optional<ModelChoice> second)
    : model_(model),
      ratePerMinuteFactor_(ratePerMinuteFactor),
      second_(second),
      record_(model, ratePerMinuteFactor) {
  if (second_) secondRecord_ = InfusionRecord(*second_, ratePerMinuteFactor);
}

void BedsideRun::SetSecondModel(const ModelChoice& second) {
  if (running_) return;
  second_ = second;
}

void BedsideRun::Start(std::int64_t nowMs) {
  running_ = true;
  startMs_ = nowMs;
  ticksDone_ = 0;
  rateChanges_.clear();
  tickRate_ = confirmedRate_;
  projectedRate_ = confirmedRate_;
  ResetModelRun(run_);
  record_ = InfusionRecord(model_, ratePerMinuteFactor_);
  ResetModelRun(secondRun_);
  secondRecord_ = InfusionRecord(second_.value_or(model_), ratePerMinuteFactor_);
  lastTick_ = {};
}

void BedsideRun::Stop() {
  running_ = false;
  boluses_.clear();  // given after the last tick: never reached the patient's model
}

void BedsideRun::ConfirmRate(std::int64_t nowMs, double rate) {
  confirmedRate_ = rate;
  if (!running_) return;  // outside a run the trend keeps projecting the last run's rate
  rateChanges_.push_back({nowMs, rate});
  projectedRate_ = rate;
}

std::int64_t BedsideRun::GiveBolus(std::int64_t nowMs, double dose) {
  std::int64_t tick = 1;
  if (running_) {
    // The first tick that starts at or after now; tick n starts at Start + 5(n - 1) s.
    const std::int64_t elapsed = std::max<std::int64_t>(nowMs - startMs_, 0);
    tick = (elapsed + kBedsideTickMs - 1) / kBedsideTickMs + 1;
    tick = std::max(tick, ticksDone_ + 1);
  }
  boluses_.push_back({tick, dose});
  return tick;
}

double BedsideRun::pendingBolusDose() const {
  double dose = 0;
  for (const DueBolus& bolus : boluses_) dose += bolus.dose;  // in the order a tick adds them
  return dose;
}

bool BedsideRun::RateComputes(double rate, const PatientRecord& patient) const {
  return TrialComputes(rate, 0, patient);
}

bool BedsideRun::BolusComputes(double dose, const PatientRecord& patient) const {
  return TrialComputes(confirmedRate_, dose / patient.weightKg, patient);
}

bool BedsideRun::TrialComputes(double rate, double bolusPerKg, const PatientRecord& patient) const {
  ModelRun trial = running_ ? run_ : ModelRun{};
  ModelRun secondTrial = running_ ? secondRun_ : ModelRun{};
  TickInput input{model_, patient, rate, ratePerMinuteFactor_, bolusPerKg};
  try {
    AdvanceModelRun(trial, input);
    if (second_) {
      input.model = *second_;
      AdvanceModelRun(secondTrial, input);
    }
  } catch (const FloatingPointOverflow&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void BedsideRun::RateRefused() {
  rateChangeState_ = std::max(rateChangeState_, 1);
}

bool BedsideRun::ReminderStep() {
  if (rateChangeState_ > 1) return true;
  if (rateChangeState_ == 1) rateChangeState_ = 2;
  return false;
}

CatchUpResult BedsideRun::CatchUp(std::int64_t nowMs, const PatientRecord& patient) {
  const std::int64_t dueByClock = (nowMs - startMs_) / kBedsideTickMs;
  const std::int64_t due = std::max(ticksDone_ + 1, dueByClock);
  CatchUpResult result;
  while (ticksDone_ < due) {
    const bool computed = ComputeTick(++ticksDone_, patient);
    ++(computed ? result.computed : result.failed);
    result.lastFailed = !computed;
  }
  return result;
}

// The rate confirmed at the moment the tick stands for.
double BedsideRun::RateForTick(std::int64_t tick) {
  const std::int64_t standsFor = startMs_ + tick * kBedsideTickMs;
  auto change = rateChanges_.begin();
  for (; change != rateChanges_.end() && change->ms <= standsFor; ++change) {
    tickRate_ = change->rate;
  }
  rateChanges_.erase(rateChanges_.begin(), change);
  return tickRate_;
}

// What is due at the start of the tick, in the order given.
double BedsideRun::BolusForTick(std::int64_t tick) {
  double dose = 0;
  for (const DueBolus& bolus : boluses_) {
    if (bolus.tick <= tick) dose += bolus.dose;
  }
  return dose;
}

bool BedsideRun::ComputeTick(std::int64_t tick, const PatientRecord& patient) {
  const double dose = BolusForTick(tick);
  // Without a bolus the input holds exactly 0, as a record replayed without one does.
  TickInput input{model_, patient, RateForTick(tick), ratePerMinuteFactor_,
                  dose != 0 ? dose / patient.weightKg : 0};
  TickConcentrations concentrations;
  TickConcentrations second;
  ModelRun next = run_;  // kept only when the second model computes too
  try {
    concentrations = AdvanceModelRun(next, input);
    if (second_) {
      TickInput secondInput = input;
      secondInput.model = *second_;
      second = AdvanceModelRun(secondRun_, secondInput);  // left as it was if it throws
    }
  } catch (const FloatingPointOverflow&) {
    return false;  // the run's state is as before this tick
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Given only by a tick that computed: after a failed one the next tick takes them.
  std::erase_if(boluses_, [tick](const DueBolus& bolus) { return bolus.tick <= tick; });
  run_ = next;
  for (InfusionRecord* record : {&record_, &secondRecord_}) {
    if (input.bolusPerKg != 0) record->AddBolus(record->ticks(), input.bolusPerKg);
    record->AppendTick(patient, input.rate);
  }
  lastTick_ = {tick, input.rate, dose, concentrations, second};
  if (running_) projectedRate_ = confirmedRate_;
  for (const TickObserver& observer : observers_) observer(lastTick_);
  return true;
}

}  // namespace velmora
