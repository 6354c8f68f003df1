// What the trend draws, apart from any window: the run's curves from Start as its ticks computed
// them, the next 20 minutes at the rate (or on the plan) and with the infusion stopped, the
// wake-up and halving times per variant, the bolus marks and the axes' ranges.
// It is told what changes (Start, each tick, the run as it stands, the plan, the wake-up level)
// and keeps copies of what it needs; it computes only when its picture is asked for, so that a
// trend not on show costs a few copies a tick. Standard library and engine only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "bedside/bedside_plan.h"
#include "bedside/bedside_run.h"
#include "bedside/case_record.h"
#include "engine/projection.h"

namespace velmora {

inline constexpr int kTrendProjectionTicks = 20 * 12;  // 20 minutes
// More points than the plot has pixels across add nothing but time to every redraw, and Qt
// Charts keeps paths in proportion to them: 1000 keeps a day-long run within 2 MB.
inline constexpr std::size_t kTrendMaxPointsPerCurve = 1000;

struct TrendPoint {
  double minutes = 0;  // since Start
  double value = 0;
  friend bool operator==(const TrendPoint&, const TrendPoint&) = default;
};
using TrendLine = std::vector<TrendPoint>;

// One variant of a model: its row's lines and readout.
struct TrendVariant {
  TrendLine plasma, effect;                    // from Start (an empty body) to the last tick
  TrendLine projectedPlasma, projectedEffect;  // from now: at the rate, or on the plan
  TrendLine stoppedEffect;                     // from now, the infusion stopped
  Concentrations latest;                       // after the last tick
  // If the infusion stopped now: minutes until the effect site reads the wake-up level (0: it
  // does now) and until it reads half of what it does now; none within 24 h.
  std::optional<double> wakeUpMinutes, halvingMinutes;
  bool effectSiteAboveZero = false;  // only then does it halve
};

// A mark of the record (induction, incision, the user's own text) at its time since Start.
struct TrendMark {
  double minutes = 0;
  std::string text;
  friend bool operator==(const TrendMark&, const TrendMark&) = default;
};

struct TrendPicture {
  // The program's model, then the second one; no variants before the run's first tick.
  std::array<std::vector<TrendVariant>, 2> models;
  bool planned = false;   // the projection at the rate is the plan's
  double endMinutes = 0;  // the time axis, from 0: now and the projections' 20 minutes
  double minutesBetweenTicks = 5;
  double concentrationTop = 0;       // the concentration axis, from 0
  std::vector<double> bolusMinutes;  // where each bolus entered the model, at its tick's start
  std::vector<TrendMark> marks;      // where each was made, in time order
  // Of an Eleveld propofol model only: the BIS its effect site predicts, from Start, before the
  // monitor's delay; empty otherwise.
  TrendLine bis;
};

class TrendModel {
 public:
  // Start: no curves until the run's first tick.
  void Start();
  // A tick the run computed: its figures are appended as they are; nothing is recomputed.
  void AddTick(const BedsideTick& tick);
  // The run as it stands now, copied: each model's state, choice and patient, the rate projected
  // and a bolus the next tick takes. A trend told no tick of the run (one opened during it)
  // takes the ticks before from the run's record, once.
  void SetRun(const BedsideRun& run);
  // A copy; an inactive plan is none.
  void SetPlan(const BedsidePlan& plan);
  void SetWakeLevel(double level);
  // The record's marks, in time order; Start clears them.
  void SetMarks(std::vector<TrendMark> marks);
  // The marks of a record's events, at their times.
  static std::vector<TrendMark> MarksOf(const std::vector<CorrectedEvent>& events);

  double wakeLevel() const { return level_; }
  std::size_t ticks() const { return ticks_; }
  const BedsidePlan& plan() const { return plan_; }
  // The plan's step in force at the run's next tick (before Start, at Start).
  std::size_t PlanStepNow() const;

  // Everything drawn, computed now if anything changed since it last was.
  const TrendPicture& Picture();

 private:
  // One model of the run as it stands.
  struct ModelNow {
    ModelChoice model;
    PatientRecord patient;  // the last tick's
    ModelRun state;
    double recordRate = 0;  // the rate the record goes on at, which a plan continues from
  };
  struct StoppedSystems {
    PatientRecord patient;
    ModelChoice model;
    std::vector<Washout> washouts;
  };
  struct Projections {
    std::vector<ProjectedCurve> atRate, stopped;
  };

  void TakeTicksFrom(const BedsideRun& run);
  const std::vector<Washout>& WashoutsOf(std::size_t model);
  Projections Project(std::size_t model) const;
  std::vector<ProjectedCurve> ProjectPlan(const ModelNow& now) const;
  std::vector<TrendVariant> Draw(std::size_t model, double& top);
  TrendLine Bis() const;
  void Compute();

  // The curves, one deque per variant of each model: deques grow in small blocks, with no
  // doubling of a day-long array.
  std::array<std::vector<std::deque<Concentrations>>, 2> curves_;
  std::size_t ticks_ = 0;
  std::vector<std::size_t> bolusTicks_;  // from 0, in order: a handful a day
  std::vector<TrendMark> marks_;

  std::array<std::optional<ModelNow>, 2> now_;  // none before the first tick, or no such model
  double ratePerMinuteFactor_ = 1;
  double projectedRate_ = 0;
  double pendingBolusDose_ = 0;  // mg or mcg; outside a run none
  bool running_ = false;
  std::int64_t ticksDone_ = 0;
  BedsidePlan plan_;
  double level_ = 1.0;

  std::array<std::optional<StoppedSystems>, 2> stopped_;  // rebuilt when the patient changes
  TrendPicture picture_;
  bool stale_ = true;
};

}  // namespace velmora
