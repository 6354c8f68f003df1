// A run at the bedside, apart from any window: the rates the user confirms and the boluses given,
// on the clock; the model ticks they make; the record they leave; and the count that brings the
// reminder of a typed rate not yet confirmed. The main window drives it and shows what it
// computes; the trend draws its ticks. Standard library and engine only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "engine/infusion_record.h"

namespace velmora {

inline constexpr std::int64_t kBedsideTickMs = std::int64_t{kTickSeconds} * 1000;

// What one tick computed, as the window shows it and its row records it.
struct BedsideTick {
  std::int64_t index = 0;  // 1 for the first tick; it stands for Start + 5 x index seconds
  double rate = 0;         // in the drug's rate unit, in force at the time it stands for
  double bolusDose = 0;    // drug given in this tick, mg or mcg; 0 when none
  TickConcentrations concentrations;
  TickConcentrations second;  // the second model's, when the run has one
};

// How a catch-up went: how many ticks it computed and whether the last of them failed.
struct CatchUpResult {
  int computed = 0;
  int failed = 0;
  bool lastFailed = false;
};

class BedsideRun {
 public:
  // `second` runs beside the model on the same rates and boluses (Eleveld beside the
  // lean-body-mass variants); a tick is computed for both or for neither.
  BedsideRun(const ModelChoice& model, double ratePerMinuteFactor,
             std::optional<ModelChoice> second = std::nullopt);
  // Its options (Eleveld propofol's opioids) change between runs only.
  void SetSecondModel(const ModelChoice& second);
  const std::optional<ModelChoice>& secondModel() const { return second_; }

  // ---- The run ----
  // Starts from an empty body at the confirmed rate; boluses given before Start act at Start.
  void Start(std::int64_t nowMs);
  void Stop();
  bool running() const { return running_; }
  std::int64_t startMs() const { return startMs_; }
  std::int64_t ticksDone() const { return ticksDone_; }

  // Computes every tick due by the clock, and at least the next one: tick n from the rate in
  // force at Start + 5(n - 1) s, each rate and bolus given inside it acting at its millisecond.
  // A tick the model cannot compute is skipped and the run stays as it was (its boluses act at
  // the next tick's start); each tick computed goes to the observers.
  CatchUpResult CatchUp(std::int64_t nowMs, const PatientRecord& patient);

  // ---- What the user gives ----
  // An IntegrationFailure from the engine is not a rate the model cannot take but a fault of
  // the program: it goes to the caller, which decides.
  double confirmedRate() const { return confirmedRate_; }
  // During a run the rate acts from the millisecond it is confirmed (from the next tick's start
  // if that tick was computed ahead of the clock); before, from Start. Returns when it acts, in
  // ms from Start.
  std::int64_t ConfirmRate(std::int64_t nowMs, double rate);
  // A trial tick on a copy of the run (or of an empty body before Start).
  bool RateComputes(double rate, const PatientRecord& patient) const;
  // The same for a bolus of `dose` (mg or mcg) given at the confirmed rate.
  bool BolusComputes(double dose, const PatientRecord& patient) const;
  // `dose` in mg or mcg, given now (before Start: at Start), by the rule of ConfirmRate.
  // Returns when it acts, in ms from Start.
  std::int64_t GiveBolus(std::int64_t nowMs, double dose);
  // The next tick as it stands now: what a projection from the run's state starts with.
  TickInput NextTick(const PatientRecord& patient) const;
  // Given and not yet reached by a tick (the next tick takes it), mg or mcg; 0 when none.
  double pendingBolusDose() const;
  // The rate the trend projects: the confirmed rate during a run, the last run's afterwards.
  double projectedRate() const { return projectedRate_; }

  // ---- The typed rate that waits for confirmation ----
  // 0: none; 1: typed; 2: typed and a tick has passed, so the next ticks remind.
  int rateChangeState() const { return rateChangeState_; }
  void RateTyped() { rateChangeState_ = 1; }
  void RateRefused();  // still pending, at least as typed
  void RateSettled() { rateChangeState_ = 0; }
  // In the tick: true when the reminder is due now.
  bool ReminderStep();

  // ---- What it leaves ----
  // The ticks computed, patient and rate of each, for a replay.
  const InfusionRecord& record() const { return record_; }
  const ModelRun& run() const { return run_; }
  const InfusionRecord& secondRecord() const { return secondRecord_; }
  const ModelRun& secondRun() const { return secondRun_; }
  ModelRun& run() { return run_; }  // tests set states the model cannot leave
  const BedsideTick& lastTick() const { return lastTick_; }

  using TickObserver = std::function<void(const BedsideTick&)>;
  void OnTick(TickObserver observer) { observers_.push_back(std::move(observer)); }

 private:
  // Times in ms from Start.
  struct TimedRate {
    std::int64_t ms;
    double rate;
  };
  struct DueBolus {
    std::int64_t ms;
    double dose;
  };
  std::int64_t ActsAt(std::int64_t nowMs) const;
  TickInput InputForTick(std::int64_t tick, const PatientRecord& patient) const;
  bool ComputeTick(std::int64_t tick, const PatientRecord& patient);
  bool TrialComputes(double rate, double bolusPerKg, const PatientRecord& patient) const;

  ModelChoice model_;
  double ratePerMinuteFactor_;
  std::optional<ModelChoice> second_;
  bool running_ = false;
  std::int64_t startMs_ = 0;
  std::int64_t ticksDone_ = 0;
  double confirmedRate_ = 0;
  double tickRate_ = 0;  // the rate at the end of the last tick computed
  double projectedRate_ = 0;
  int rateChangeState_ = 0;
  std::vector<TimedRate> rateChanges_;  // confirmed, not yet reached by a tick
  std::vector<DueBolus> boluses_;       // given, not yet reached by a tick
  ModelRun run_;
  InfusionRecord record_;
  ModelRun secondRun_;
  InfusionRecord secondRecord_;
  BedsideTick lastTick_;
  std::vector<TickObserver> observers_;
};

}  // namespace velmora
