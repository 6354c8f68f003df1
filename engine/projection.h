// Where a run's concentrations are going: the next minutes tick by tick at a given rate, and
// how long the effect site takes to fall to a level if the infusion stopped now. Units as in
// engine.h (minutes, drug mass per litre); results come one per variant of the run, in the
// run's order, so callers never assume how many variants a model has.
//
// Nothing here changes the run it is given.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "engine/infusion_record.h"

namespace velmora {

namespace exact {
struct ExpSum;  // engine/exact_system.h
}

inline constexpr double kWakeHorizonMinutes = 24 * 60;

struct Concentrations {
  double plasma = 0;
  double effect = 0;
};

// One point per tick, in the run's own 5-second ticks: point 0 is the state after the next
// tick, bit for bit what AdvanceModelRun would give at the same rate.
using ProjectedCurve = std::vector<Concentrations>;

// `bolusPerKg` is a bolus already given that the next tick takes, as AdvanceModelRun does.
// Throws FloatingPointOverflow as AdvanceModelRun does; the run is untouched either way.
std::vector<ProjectedCurve> ProjectModelRun(const ModelRun& run, const ModelChoice& model,
                                            const PatientRecord& patient, double rate,
                                            double ratePerMinuteFactor, int ticks,
                                            double bolusPerKg = 0);

// A run replayed from its record, as a trend opened during it takes the ticks before: per
// variant, the concentrations after each tick (48 bytes a tick for three variants), and the
// state after the last one, which is the run's own bit for bit.
class RunHistory {
 public:
  void Clear();
  // Replays the ticks of `record` not yet replayed. Throws as the run does.
  void CatchUp(const InfusionRecord& record);
  std::size_t ticks() const { return ticks_; }
  const ModelRun& state() const { return state_; }
  const std::vector<std::deque<Concentrations>>& curves() const { return curves_; }
  // The ticks (from 0) with a bolus, at their start or inside them, in order: a handful a day.
  const std::vector<std::size_t>& bolusTicks() const { return bolusTicks_; }

 private:
  void Append(const ModelRun& run, std::size_t variants);

  ModelRun state_{};
  std::size_t ticks_ = 0;
  // Deques grow in small blocks: no doubling of a day-long array.
  std::vector<std::deque<Concentrations>> curves_;  // one per variant
  std::vector<std::size_t> bolusTicks_;
};

// The compartment system with the infusion stopped, solved exactly as a sum of exponentials.
// Built once per set of parameters; each question is then a few dozen exponentials.
class Washout {
 public:
  explicit Washout(const SimulationParameters& parameters);

  // Effect-site concentration `minutes` after stopping from `state`.
  double EffectAfter(const StateVector& state, double minutes) const;
  // Minutes until the effect site first reads `level` or less: 0 when it already does, none
  // when it does not within kWakeHorizonMinutes.
  std::optional<double> MinutesToLevel(const StateVector& state, double level) const;
  // The effect site after stopping from `state` as the sum of exponentials (of minutes) that
  // the engine's root finding reads.
  exact::ExpSum EffectTerms(const StateVector& state) const;

 private:
  std::array<double, 4> rates_{};                 // eigenvalues, per minute, all < 0
  std::array<std::array<double, 4>, 4> modes_{};  // orthonormal eigenvectors in columns
  std::array<double, 4> scale_{};                 // square roots of the compartment volumes
};

// The stopped-infusion system of each variant of the run for this patient.
std::vector<Washout> WashoutsFor(const ModelRun& run, const ModelChoice& model,
                                 const PatientRecord& patient);

// Per variant: minutes until the effect site falls to `level` if the infusion stopped now.
std::vector<std::optional<double>> WakeUpMinutes(const ModelRun& run,
                                                 const std::vector<Washout>& washouts,
                                                 double level);
// Per variant: minutes until the effect site falls to half of what it is now.
std::vector<std::optional<double>> HalvingMinutes(const ModelRun& run,
                                                  const std::vector<Washout>& washouts);

}  // namespace velmora
