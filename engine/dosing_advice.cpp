// Effect-site targeting after Shafer and Gregg, held by hand: a bolus sized so that the effect
// site peaks at the target, the pump off until that peak, then per interval the constant rate
// whose mean plasma concentration over the interval is the target. All in the stopped system's
// modes, where a state advances by one exponential per mode and its integrals are closed forms.
#include "engine/dosing_advice.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/exact_system.h"
#include "engine/projection.h"

namespace velmora {

namespace {

// Far beyond any peak of the effect site after a bolus or a stop (minutes).
constexpr double kPeakHorizonMinutes = 24 * 60;

double Minutes(double seconds) {
  return seconds / 60;
}

// The start of the first tick at or after `seconds`, in seconds.
double TickStartAtOrAfter(double seconds) {
  return static_cast<double>(TickAtOrAfter(seconds) * kTickSeconds);
}

// (exp(rate t) - 1) / rate, exact also where rate t is small.
double GrowthOver(double rate, double minutes) {
  return std::expm1(rate * minutes) / rate;
}

// One variant's system in mode coordinates z, where the stopped system is diagonal.
class ModalSystem {
 public:
  using State = std::array<double, 4>;

  ModalSystem(const ModelParameters& model, double weightKg, double ratePerMinuteFactor) {
    const SimulationParameters p = SimulationParametersFor(model, 1, weightKg, ratePerMinuteFactor);
    modes_ = exact::ModesOf(p);
    for (int k = 0; k < 4; ++k) {
      const double intoCentral = modes_.vectors[0][k] * modes_.scale[0] / p.V1;
      unitRate_[k] = intoCentral * p.inputRate;
      unitBolus_[k] = intoCentral * weightKg;
    }
  }

  State Of(const StateVector& state) const {
    State z{};
    for (int k = 0; k < 4; ++k) {
      for (int j = 0; j < 4; ++j) z[k] += modes_.vectors[j][k] * modes_.scale[j] * state[kC1 + j];
    }
    return z;
  }

  void GiveBolus(State& z, double perKg) const {
    for (int k = 0; k < 4; ++k) z[k] += unitBolus_[k] * perKg;
  }

  // The state `minutes` on at a constant rate.
  void Advance(State& z, double rate, double minutes) const {
    for (int k = 0; k < 4; ++k) {
      const double lambda = modes_.rates[k];
      z[k] = z[k] * std::exp(lambda * minutes) + unitRate_[k] * rate * GrowthOver(lambda, minutes);
    }
  }

  // The effect site from `z` on, with the pump off.
  exact::ExpSum Effect(const State& z) const { return Sum(z, 3); }
  // The effect site after a bolus of 1 per kg into an empty body.
  exact::ExpSum EffectOfUnitBolus() const { return Sum(unitBolus_, 3); }

  // Integral of the plasma concentration over `minutes` from `z` with the pump off, and that
  // of rate 1 from an empty body (concentration x minutes).
  double PlasmaAreaStopped(const State& z, double minutes) const {
    double area = 0;
    for (int k = 0; k < 4; ++k) area += Plasma(k) * z[k] * GrowthOver(modes_.rates[k], minutes);
    return area;
  }
  double PlasmaAreaOfUnitRate(double minutes) const {
    double area = 0;
    for (int k = 0; k < 4; ++k) {
      const double lambda = modes_.rates[k];
      area += Plasma(k) * unitRate_[k] * (GrowthOver(lambda, minutes) - minutes) / lambda;
    }
    return area;
  }

 private:
  double Plasma(int k) const { return modes_.vectors[0][k] / modes_.scale[0]; }

  exact::ExpSum Sum(const State& z, int compartment) const {
    exact::ExpSum sum;
    for (int k = 0; k < 4; ++k) {
      sum.Add(modes_.vectors[compartment][k] * z[k] / modes_.scale[compartment], modes_.rates[k]);
    }
    return sum;
  }

  exact::Modes modes_;
  State unitRate_{};   // what rate 1 adds per minute, in modes
  State unitBolus_{};  // what a bolus of 1 per kg adds, in modes
};

exact::ExpSum Slope(const exact::ExpSum& f) {
  exact::ExpSum slope;
  for (int i = 0; i < f.count; ++i) {
    slope.Add(f.terms[i].coefficient * f.terms[i].rate, f.terms[i].rate);
  }
  return slope;
}

struct Peak {
  double minutes = 0;
  double value = 0;
};

// The highest point of f over t >= 0: at 0 or where its slope turns from rising to falling.
Peak HighestPoint(const exact::ExpSum& f) {
  const exact::ExpSum slope = Slope(f);
  Peak best{0, f(0)};
  std::array<double, 4> turns{};
  const int count = exact::SignChanges(slope, 0, kPeakHorizonMinutes, turns);
  for (int i = 0; i < count; ++i) {
    // SignChanges leaves each root where the slope is not positive: just past a top.
    const double value = f(turns[i]);
    if (value > best.value) best = {turns[i], value};
  }
  return best;
}

// The bolus whose effect-site peak, over what is already there, is the target; and that peak.
struct Induction {
  double bolusPerKg = 0;
  double peakMinutes = 0;
};

Induction BolusToTarget(const exact::ExpSum& free, const exact::ExpSum& unit, double level) {
  double peak = HighestPoint(unit).minutes;
  double dose = 0;
  for (int step = 0; step < 100; ++step) {
    dose = (level - free(peak)) / unit(peak);
    exact::ExpSum both = free;
    for (int i = 0; i < unit.count; ++i) {
      both.Add(unit.terms[i].coefficient * dose, unit.terms[i].rate);
    }
    const double next = HighestPoint(both).minutes;
    const bool settled = std::fabs(next - peak) <= 1e-9;
    peak = next;
    if (settled) break;
  }
  return {dose, peak};
}

// The first tick at or after `from` (seconds after `start`) at which the effect site, pump
// off, is at or below the level.
double FallenTo(const exact::ExpSum& effect, double level, double fromMinutes) {
  exact::ExpSum above = effect;
  above.Add(-level, 0);
  double minutes = fromMinutes;
  if (above(minutes) > 0) {
    std::array<double, 4> roots{};
    if (exact::SignChanges(above, fromMinutes, kPeakHorizonMinutes, roots) > 0) {
      minutes = roots[0];
    } else {
      minutes = kPeakHorizonMinutes;
    }
  }
  return minutes;
}

// Steps of a whole fraction of the unit (0.1, 0.05) divide, so that 3 steps of 0.1 are 0.3, the
// rate the pump shows, not 0.30000000000000004.
double RoundToStep(double rate, double step) {
  if (step <= 0) return rate;
  const double steps = std::floor(rate / step + 0.5);
  const double perUnit = std::round(1 / step);
  if (perUnit >= 1 && std::abs(1 / step - perUnit) <= 1e-9 * perUnit) return steps / perUnit;
  return steps * step;
}

class Planner {
 public:
  Planner(const ModalSystem& system, ModalSystem::State state, const PlanOptions& options)
      : system_(system), z_(state), options_(options) {}

  // Plans from the target's tick `start` until `until` (the next target's tick or the end).
  void Target(double start, double level, double until) {
    now_ = start;
    const exact::ExpSum free = system_.Effect(z_);
    const Peak freePeak = HighestPoint(free);
    double holdFrom = start;
    double bolus = 0;
    if (freePeak.value < level) {
      const Induction induction = BolusToTarget(free, system_.EffectOfUnitBolus(), level);
      if (induction.bolusPerKg >= options_.minBolusPerKg && induction.bolusPerKg > 0) {
        bolus = induction.bolusPerKg;
        holdFrom = TickStartAtOrAfter(start + induction.peakMinutes * 60);
      }
    } else {
      const double fallen = FallenTo(free, level, freePeak.minutes);
      holdFrom = TickStartAtOrAfter(start + fallen * 60);
      // The tick the rounding-up reached must itself be at or below the level.
      while (holdFrom < until && free(Minutes(holdFrom - start)) > level) holdFrom += kTickSeconds;
    }
    system_.GiveBolus(z_, bolus);
    holdFrom = std::min(holdFrom, until);
    if (holdFrom > start) {
      steps_.push_back({start, bolus, 0});
      Run(0, holdFrom - start);
    } else {
      pendingBolus_ = bolus;
    }
    Hold(level, until);
  }

  std::vector<PlanStep> Steps() && { return std::move(steps_); }

 private:
  void Run(double rate, double seconds) {
    system_.Advance(z_, rate, Minutes(seconds));
    now_ += seconds;
  }

  // One rate per interval from now: the mean plasma concentration over it is the level.
  void Hold(double level, double until) {
    while (now_ < until) {
      const double length = std::min(options_.changeEverySeconds, until - now_);
      const double minutes = Minutes(length);
      double rate = (level * minutes - system_.PlasmaAreaStopped(z_, minutes)) /
                    system_.PlasmaAreaOfUnitRate(minutes);
      rate = RoundToStep(std::max(rate, 0.0), options_.rateStep);
      steps_.push_back({now_, pendingBolus_, rate});
      pendingBolus_ = 0;
      Run(rate, length);
    }
  }

  const ModalSystem& system_;
  ModalSystem::State z_;
  PlanOptions options_;
  double now_ = 0;
  double pendingBolus_ = 0;
  std::vector<PlanStep> steps_;
};

}  // namespace

std::vector<PlanStep> PlanToTarget(const ModelParameters& model, double weightKg,
                                   double ratePerMinuteFactor, const StateVector& state,
                                   const std::vector<TargetLevel>& targets,
                                   const PlanOptions& options) {
  const ModalSystem system(model, weightKg, ratePerMinuteFactor);
  Planner planner(system, system.Of(state), options);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const double start = TickStartAtOrAfter(targets[i].seconds);
    if (start >= options.endSeconds) break;
    const double until =
        i + 1 < targets.size()
            ? std::min(TickStartAtOrAfter(targets[i + 1].seconds), options.endSeconds)
            : options.endSeconds;
    planner.Target(start, targets[i].level, until);
  }
  return std::move(planner).Steps();
}

}  // namespace velmora
