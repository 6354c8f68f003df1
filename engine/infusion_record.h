// What a patient was given from Start, and the replay of a run through it. The run advances in
// ticks (kTickSeconds); rates and boluses are kept at the millisecond they happened, and each
// acts at that time: one inside a tick cuts it (TickInput::events), one at a tick's start is the
// tick's own, one before Start acts at Start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/engine.h"

namespace velmora {

class InfusionRecord {
 public:
  InfusionRecord() = default;
  InfusionRecord(const ModelChoice& model, double ratePerMinuteFactor,
                 const PatientRecord& patient = {});

  static std::int64_t TickStartMs(std::size_t tick) {
    return static_cast<std::int64_t>(tick) * kTickMs;
  }

  // The patient holds from its tick until the next change; a second change for the same tick
  // wins.
  void SetPatient(std::size_t fromTick, const PatientRecord& patient);
  // The rate from `ms` after Start until the next change (0 before the first); of two for one
  // millisecond the later given wins. Before Start means at Start.
  void SetRateAt(std::int64_t ms, double rate);
  // Per kg of body weight, given `ms` after Start (before Start: at Start); several at one
  // millisecond add up in the order given.
  void AddBolusAt(std::int64_t ms, double perKg);
  // The same at the start of a tick.
  void SetRate(std::size_t fromTick, double rate) { SetRateAt(TickStartMs(fromTick), rate); }
  void AddBolus(std::size_t tick, double perKg) { AddBolusAt(TickStartMs(tick), perKg); }

  // One more tick at this patient and rate, as a running program records it.
  void AppendTick(const PatientRecord& patient, double rate);
  // One more tick with what `input` gives: its rate and bolus at the tick's start and its
  // events at their times; InputFor gives it back.
  void AppendTick(const TickInput& input);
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

  template <typename T>
  struct FromTick {
    std::int64_t tick;  // a tick for the patient, a millisecond for rates and boluses
    T value;
  };
  // The entries kept, each list in time order (see the members below).
  const std::vector<FromTick<PatientRecord>>& patientChanges() const { return patients_; }
  const std::vector<FromTick<double>>& rateChanges() const { return rates_; }
  const std::vector<FromTick<double>>& boluses() const { return boluses_; }

 private:
  template <typename T>
  static void Insert(std::vector<FromTick<T>>& changes, std::int64_t tick, const T& value);
  void AddEvents(std::size_t tick, TickInput& input) const;

  ModelChoice model_;
  double ratePerMinuteFactor_ = 1;
  // Each in time order, changes for one time in the order given.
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
