#include "bedside/bedside_run.h"

#include <algorithm>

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

// The first moment not yet computed: a tick computed ahead of the clock is not changed after.
std::int64_t BedsideRun::ActsAt(std::int64_t nowMs) const {
  return std::max(nowMs - startMs_, ticksDone_ * kBedsideTickMs);
}

std::int64_t BedsideRun::ConfirmRate(std::int64_t nowMs, double rate) {
  confirmedRate_ = rate;
  if (!running_) return 0;  // outside a run the trend keeps projecting the last run's rate
  const std::int64_t at = ActsAt(nowMs);
  rateChanges_.push_back({at, rate});
  projectedRate_ = rate;
  return at;
}

std::int64_t BedsideRun::GiveBolus(std::int64_t nowMs, double dose) {
  const std::int64_t at = running_ ? ActsAt(nowMs) : 0;
  boluses_.push_back({at, dose});
  return at;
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
  return ModelComputes([&] {
    AdvanceModelRun(trial, input);
    if (second_) {
      input.model = *second_;
      AdvanceModelRun(secondTrial, input);
    }
  });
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

// Tick n covers (n - 1) x 5 s to n x 5 s from Start; what is due by its start acts at its start.
TickInput BedsideRun::InputForTick(std::int64_t tick, const PatientRecord& patient) const {
  const std::int64_t start = (tick - 1) * kBedsideTickMs;
  const std::int64_t end = start + kBedsideTickMs;
  TickInput input{model_, patient, tickRate_, ratePerMinuteFactor_, 0};
  double startDose = 0;
  for (const TimedRate& change : rateChanges_) {
    if (change.ms >= end) break;
    if (change.ms <= start) {
      input.rate = change.rate;
    } else {
      input.events.push_back(
          {static_cast<int>(change.ms - start), TickEvent::Kind::Rate, change.rate});
    }
  }
  for (const DueBolus& bolus : boluses_) {
    if (bolus.ms >= end) continue;
    if (bolus.ms <= start) {
      startDose += bolus.dose;
    } else {
      TickEvent event{static_cast<int>(bolus.ms - start), TickEvent::Kind::Bolus,
                      bolus.dose / patient.weightKg};
      // In time order; of one millisecond, in the order given.
      const auto after =
          std::upper_bound(input.events.begin(), input.events.end(), event,
                           [](const TickEvent& a, const TickEvent& b) { return a.atMs < b.atMs; });
      input.events.insert(after, event);
    }
  }
  // Without a bolus the input holds exactly 0, as a record replayed without one does.
  input.bolusPerKg = startDose != 0 ? startDose / patient.weightKg : 0;
  return input;
}

TickInput BedsideRun::NextTick(const PatientRecord& patient) const {
  return InputForTick(ticksDone_ + 1, patient);
}

bool BedsideRun::ComputeTick(std::int64_t tick, const PatientRecord& patient) {
  const TickInput input = InputForTick(tick, patient);
  const std::int64_t end = tick * kBedsideTickMs;
  // The rate goes on from the tick's end whether or not the tick computed.
  tickRate_ = input.EndRate();
  std::erase_if(rateChanges_, [end](const TimedRate& change) { return change.ms < end; });
  TickConcentrations concentrations;
  TickConcentrations second;
  ModelRun next = run_;  // kept only when the second model computes too
  const bool computed = ModelComputes([&] {
    concentrations = AdvanceModelRun(next, input);
    if (second_) {
      TickInput secondInput = input;
      secondInput.model = *second_;
      second = AdvanceModelRun(secondRun_, secondInput);  // left as it was if it throws
    }
  });
  if (!computed) return false;  // the run's state is as before this tick
  // Given only by a tick that computed: after a failed one the next tick takes them.
  double dose = 0;
  std::erase_if(boluses_, [end, &dose](const DueBolus& bolus) {
    if (bolus.ms >= end) return false;
    dose += bolus.dose;
    return true;
  });
  run_ = next;
  for (InfusionRecord* record : {&record_, &secondRecord_}) record->AppendTick(input);
  lastTick_ = {tick, tickRate_, dose, concentrations, second};
  if (running_) projectedRate_ = confirmedRate_;
  for (const TickObserver& observer : observers_) observer(lastTick_);
  return true;
}

}  // namespace velmora
