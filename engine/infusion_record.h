// What a patient was given from Start, and the replay of a run through it. Time is counted in
// the run's ticks (kTickSeconds).
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "engine/engine.h"

namespace velmora {

class InfusionRecord {
 public:
  InfusionRecord() = default;
  InfusionRecord(const ModelChoice& model, double ratePerMinuteFactor,
                 const PatientRecord& patient = {});

  // The first tick that starts at or after `seconds` from Start: when a change made then acts.
  static std::size_t TickAtOrAfter(double seconds);

  // Each holds from its tick until the next change; a second change for the same tick wins.
  void SetPatient(std::size_t fromTick, const PatientRecord& patient);
  void SetRate(std::size_t fromTick, double rate);  // 0 before the first
  // Per kg of body weight, given at the start of the tick; several in one tick add up in the
  // order given.
  void AddBolus(std::size_t tick, double perKg);

  // One more tick at this patient and rate, as a running program records it.
  void AppendTick(const PatientRecord& patient, double rate);
  // How many ticks the record covers.
  std::size_t ticks() const { return ticks_; }
  void SetTicks(std::size_t ticks) { ticks_ = ticks; }
  // Entries kept: one per change of the patient or the rate, and one per bolus.
  std::size_t changes() const { return patients_.size() + rates_.size() + boluses_.size(); }
  // Forgets what was given; the model stays.
  void Clear();

  const ModelChoice& model() const { return model_; }
  double ratePerMinuteFactor() const { return ratePerMinuteFactor_; }
  TickInput InputFor(std::size_t tick) const;

 private:
  template <typename T>
  struct FromTick {
    std::size_t tick;
    T value;
  };
  template <typename T>
  static void Insert(std::vector<FromTick<T>>& changes, std::size_t tick, const T& value);

  ModelChoice model_;
  double ratePerMinuteFactor_ = 1;
  // Each in tick order, changes for one tick in the order given.
  std::vector<FromTick<PatientRecord>> patients_;
  std::vector<FromTick<double>> rates_;
  std::vector<FromTick<double>> boluses_;
  std::size_t ticks_ = 0;
};

using TickVisitor =
    std::function<void(std::size_t tick, const TickInput& input, const TickConcentrations&)>;

// Advances `run` through the ticks firstTick to endTick - 1 of the record, bit for bit as tick
// by tick with AdvanceModelRun; `visit`, when given, sees each tick's input and concentrations. A
// tick that throws leaves the run after the last tick that did not, and the exception goes on.
void Replay(ModelRun& run, const InfusionRecord& record, std::size_t firstTick, std::size_t endTick,
            const TickVisitor& visit = {});

}  // namespace velmora
