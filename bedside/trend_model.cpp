#include "bedside/trend_model.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/infusion_record.h"
#include "engine/pharmacodynamics.h"

namespace velmora {

namespace {

constexpr double kFittedHistoryMinutes = 10;  // the run's last minutes the axis holds

// Every stride-th point and always the last, at tick times after `startMinutes`.
template <class Curve>
TrendLine CurvePoints(const Curve& curve, double Concentrations::*value, double startMinutes,
                      std::optional<double> startValue) {
  TrendLine points;
  const std::size_t stride = curve.size() / kTrendMaxPointsPerCurve + 1;
  points.reserve(curve.size() / stride + 2);
  if (startValue) points.push_back({startMinutes, *startValue});
  for (std::size_t i = 0; i < curve.size(); i += stride) {
    points.push_back({startMinutes + (i + 1) * kTickMinutes, curve[i].*value});
  }
  if (!curve.empty() && (curve.size() - 1) % stride != 0) {
    points.push_back({startMinutes + curve.size() * kTickMinutes, curve.back().*value});
  }
  return points;
}

// About four to eight ticks across, at round numbers of minutes.
double MinutesBetweenTicks(double spanMinutes) {
  for (const double step : {5.0, 10.0, 15.0, 30.0, 60.0, 120.0}) {
    if (spanMinutes / step <= 8) return step;
  }
  return 240;
}

// The highest point at or after `fromMinutes`, or `top` if higher.
double Highest(const TrendLine& points, double top, double fromMinutes = 0) {
  for (const TrendPoint& point : points) {
    if (point.minutes >= fromMinutes) top = std::max(top, point.value);
  }
  return top;
}

bool SamePatient(const PatientRecord& a, const PatientRecord& b) {
  return a.ageYears == b.ageYears && a.heightMetres == b.heightMetres && a.weightKg == b.weightKg &&
         a.isMale == b.isMale;
}

// Eleveld propofol's opioids may change between runs.
bool SameModel(const ModelChoice& a, const ModelChoice& b) {
  return a.model == b.model && a.eleveldPropofol.opioids == b.eleveldPropofol.opioids &&
         a.eleveldPropofol.venous == b.eleveldPropofol.venous;
}

}  // namespace

void TrendModel::Start() {
  for (auto& curves : curves_) curves.clear();
  ticks_ = 0;
  bolusTicks_.clear();
  marks_.clear();
  now_ = {};
  stale_ = true;
}

void TrendModel::SetMarks(std::vector<TrendMark> marks) {
  if (marks == marks_) return;
  marks_ = std::move(marks);
  stale_ = true;
}

std::vector<TrendMark> TrendModel::MarksOf(const std::vector<CorrectedEvent>& events) {
  std::vector<TrendMark> marks;
  for (const CorrectedEvent& e : events) {
    if (e.event.kind != CaseEventKind::Mark) continue;
    marks.push_back({static_cast<double>(e.event.ms) / 60000.0, e.event.text});
  }
  return marks;
}

void TrendModel::AddTick(const BedsideTick& tick) {
  const std::array<const TickConcentrations*, 2> figures = {&tick.concentrations, &tick.second};
  for (std::size_t m = 0; m < curves_.size(); ++m) {
    std::vector<std::deque<Concentrations>>& curves = curves_[m];
    curves.resize(figures[m]->variantCount);
    for (std::size_t v = 0; v < curves.size(); ++v) {
      curves[v].push_back({figures[m]->plasma[v], figures[m]->effect[v]});
    }
  }
  if (tick.bolusDose != 0) bolusTicks_.push_back(ticks_);
  ++ticks_;
  stale_ = true;
}

void TrendModel::SetRun(const BedsideRun& run) {
  const InfusionRecord& record = run.record();
  if (ticks_ != record.ticks()) TakeTicksFrom(run);
  running_ = run.running();
  ticksDone_ = run.ticksDone();
  projectedRate_ = run.projectedRate();
  // Before Start a bolus belongs to the next run, not to the one shown.
  pendingBolusDose_ = running_ ? run.pendingBolusDose() : 0;
  ratePerMinuteFactor_ = record.ratePerMinuteFactor();
  const std::array<const InfusionRecord*, 2> records = {
      &record, run.secondModel() ? &run.secondRecord() : nullptr};
  const std::array<const ModelRun*, 2> states = {&run.run(), &run.secondRun()};
  for (std::size_t m = 0; m < now_.size(); ++m) {
    if (records[m] == nullptr || ticks_ == 0) {
      now_[m].reset();
      continue;
    }
    now_[m] = ModelNow{records[m]->model(), records[m]->InputFor(ticks_ - 1).patient, *states[m],
                       records[m]->InputFor(ticks_).rate};
  }
  stale_ = true;
}

// The only replay: a trend that was not there for the run's ticks so far.
void TrendModel::TakeTicksFrom(const BedsideRun& run) {
  Start();
  RunHistory history, second;
  const bool computed = ModelComputes([&] {
    history.CatchUp(run.record());
    if (run.secondModel()) second.CatchUp(run.secondRecord());
  });
  if (!computed) return;  // the run's own tick failed in the same place and reported it
  curves_ = {history.curves(), second.curves()};
  bolusTicks_ = history.bolusTicks();
  ticks_ = history.ticks();
}

void TrendModel::SetPlan(const BedsidePlan& plan) {
  plan_ = plan;
  stale_ = true;
}

void TrendModel::SetWakeLevel(double level) {
  level_ = level;
  stale_ = true;
}

std::size_t TrendModel::PlanStepNow() const {
  const auto next = running_ ? static_cast<std::size_t>(ticksDone_) : 0;
  return plan_.StepAt(next).value_or(0);
}

const TrendPicture& TrendModel::Picture() {
  if (stale_) Compute();
  stale_ = false;
  return picture_;
}

// The concentration axis fits the run's last minutes, the projections and the level: a bolus's
// peak is in view while it is recent, and leaves the top of the plot once older, so that the
// levels the next minutes are about do not lie in a thin strip under it.
void TrendModel::Compute() {
  picture_ = TrendPicture{};
  picture_.planned = plan_.active();
  double top = level_;
  for (std::size_t m = 0; m < now_.size(); ++m) picture_.models[m] = Draw(m, top);
  const bool hasRun = !picture_.models[0].empty();
  picture_.bis = Bis();
  const double now = hasRun ? static_cast<double>(ticks_) * kTickMinutes : 0;
  picture_.endMinutes = now + kTrendProjectionTicks * kTickMinutes;
  picture_.minutesBetweenTicks = MinutesBetweenTicks(picture_.endMinutes);
  picture_.concentrationTop = top * 1.1;
  picture_.marks = marks_;
  if (!hasRun) return;
  for (const std::size_t tick : bolusTicks_) {
    picture_.bolusMinutes.push_back(static_cast<double>(tick) * kTickMinutes);
  }
}

std::vector<TrendVariant> TrendModel::Draw(std::size_t model, double& top) {
  if (!now_[model] || ticks_ == 0) return {};
  const ModelNow& now = *now_[model];
  const std::vector<Washout>& washouts = WashoutsOf(model);
  const std::vector<std::optional<double>> wake = WakeUpMinutes(now.state, washouts, level_);
  const std::vector<std::optional<double>> halving = HalvingMinutes(now.state, washouts);
  const Projections projected = Project(model);
  const std::vector<std::deque<Concentrations>>& curves = curves_[model];
  const double nowMinutes = static_cast<double>(ticks_) * kTickMinutes;
  const double from = nowMinutes - kFittedHistoryMinutes;
  std::vector<TrendVariant> variants(washouts.size());
  for (std::size_t v = 0; v < variants.size(); ++v) {
    TrendVariant& drawn = variants[v];
    const StateVector& state = now.state.variants[v].startState;
    if (v < curves.size() && !curves[v].empty()) {
      drawn.plasma = CurvePoints(curves[v], &Concentrations::plasma, 0, 0.0);
      drawn.effect = CurvePoints(curves[v], &Concentrations::effect, 0, 0.0);
      drawn.latest = curves[v].back();
    }
    top = Highest(drawn.effect, Highest(drawn.plasma, top, from), from);
    if (v < projected.atRate.size() && v < projected.stopped.size()) {
      const ProjectedCurve& atRate = projected.atRate[v];
      drawn.projectedPlasma = CurvePoints(atRate, &Concentrations::plasma, nowMinutes, state[kC1]);
      drawn.projectedEffect = CurvePoints(atRate, &Concentrations::effect, nowMinutes, state[kCe]);
      drawn.stoppedEffect =
          CurvePoints(projected.stopped[v], &Concentrations::effect, nowMinutes, state[kCe]);
    }
    top = Highest(drawn.stoppedEffect,
                  Highest(drawn.projectedEffect, Highest(drawn.projectedPlasma, top)));
    drawn.wakeUpMinutes = wake[v];
    drawn.halvingMinutes = halving[v];
    drawn.effectSiteAboveZero = state[kCe] > 0;
  }
  return variants;
}

TrendLine TrendModel::Bis() const {
  constexpr std::size_t kSecond = 1;
  if (!now_[kSecond] || now_[kSecond]->model.model != DrugModel::EleveldPropofol) return {};
  if (picture_.models[kSecond].empty()) return {};
  TrendLine bis = picture_.models[kSecond].front().effect;
  const double age = now_[kSecond]->patient.ageYears;
  for (TrendPoint& point : bis) point.value = EleveldBis(point.value, age);
  return bis;
}

const std::vector<Washout>& TrendModel::WashoutsOf(std::size_t model) {
  const ModelNow& now = *now_[model];
  std::optional<StoppedSystems>& stopped = stopped_[model];
  if (!stopped || !SamePatient(stopped->patient, now.patient) ||
      !SameModel(stopped->model, now.model)) {
    stopped =
        StoppedSystems{now.patient, now.model, WashoutsFor(now.state, now.model, now.patient)};
  }
  return stopped->washouts;
}

// A bolus given and not yet reached by a tick is given at the next tick's start (the run gives it
// when it was given), as the run divides it by the patient's weight.
TrendModel::Projections TrendModel::Project(std::size_t model) const {
  const ModelNow& now = *now_[model];
  const double bolusPerKg = pendingBolusDose_ != 0 ? pendingBolusDose_ / now.patient.weightKg : 0;
  Projections projected;
  const bool computed = ModelComputes([&] {
    projected.atRate = ProjectModelRun(now.state, now.model, now.patient, projectedRate_,
                                       ratePerMinuteFactor_, kTrendProjectionTicks, bolusPerKg);
    projected.stopped = ProjectModelRun(now.state, now.model, now.patient, 0, ratePerMinuteFactor_,
                                        kTrendProjectionTicks, bolusPerKg);
  });
  if (!computed) projected = {};  // a rate beyond the model's range: the run's own tick reports it
  // While a target is set, what the plan would give instead.
  if (plan_.active()) projected.atRate = ProjectPlan(now);
  return projected;
}

// The plan's steps from now on, through the projection's ticks, per variant. Of the record the
// plan's continuation reads only the rate it goes on at: the trend keeps that, not the record.
std::vector<ProjectedCurve> TrendModel::ProjectPlan(const ModelNow& now) const {
  InfusionRecord record(now.model, ratePerMinuteFactor_, now.patient);
  record.SetRate(0, now.recordRate);
  record.SetTicks(ticks_);
  const InfusionRecord planned =
      plan_.Planned(std::move(record), now.patient, ticks_ + kTrendProjectionTicks);
  ModelRun run = now.state;
  std::vector<ProjectedCurve> curves(VariantCount(now.model.model));
  const bool computed = ModelComputes([&] {
    Replay(run, planned, ticks_, planned.ticks(),
           [&](std::size_t, const TickInput&, const TickConcentrations& c) {
             for (std::size_t v = 0; v < c.variantCount && v < curves.size(); ++v) {
               curves[v].push_back({c.plasma[v], c.effect[v]});
             }
           });
  });
  if (!computed) curves.clear();
  return curves;
}

}  // namespace velmora
