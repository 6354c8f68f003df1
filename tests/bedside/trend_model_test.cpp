// The trend apart from its window: the curves as the run's ticks computed them, told and never
// replayed; projections, wake-up and halving times as the engine gives them from the run's state;
// the plan's curve; the axes; and Start.
#include "bedside/trend_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/drug_kinetics.h"
#include "engine/infusion_record.h"

namespace velmora {

void PrintTo(const TrendPoint& point, std::ostream* out) {
  *out << "(" << point.minutes << " min, " << point.value << ")";
}

namespace {

constexpr std::int64_t kStartMs = 3'001'234;
const PatientRecord kMale40{40, 1.75, 70, true};

std::int64_t At(double seconds) {
  return kStartMs + std::llround(seconds * 1000);
}

double UsualRate(Drug drug) {
  return drug == Drug::Propofol ? 10 : 0.25;
}

std::string DrugName(Drug drug) {
  return drug == Drug::Propofol ? "propofol" : "remifentanil";
}

// A program's run with its second model beside it, each tick told to the trend as the window
// tells it; `tell` changes a tick's figures on the way, to see where the trend's come from.
class Bedside {
 public:
  explicit Bedside(Drug drug)
      : drug_(drug),
        run(KineticsOf(drug).defaultModel, KineticsOf(drug).ratePerMinuteFactor,
            ModelChoice(KineticsOf(drug).otherModels.front())) {
    run.OnTick([this](const BedsideTick& tick) {
      ticks.push_back(tick);
      if (tell) trend.AddTick(tellAs ? tellAs(tick) : tick);
    });
  }
  Bedside(const Bedside&) = delete;
  Bedside& operator=(const Bedside&) = delete;

  void Start(double seconds = 0) {
    run.ConfirmRate(At(seconds), UsualRate(drug_));
    run.Start(At(seconds));
    if (tell) trend.Start();
    ticks.clear();
  }
  // The ticks due by `seconds` on the test's clock, then the run as it stands, as the window
  // tells it.
  void TickTo(double seconds) {
    run.CatchUp(At(seconds), kMale40);
    trend.SetRun(run);
  }
  const ModelRun& state(std::size_t model) const {
    return model == 0 ? run.run() : run.secondRun();
  }
  const InfusionRecord& record(std::size_t model) const {
    return model == 0 ? run.record() : run.secondRecord();
  }

 private:
  Drug drug_;

 public:
  BedsideRun run;
  TrendModel trend;
  std::vector<BedsideTick> ticks;  // of the run now
  bool tell = true;
  std::function<BedsideTick(const BedsideTick&)> tellAs;
};

const TickConcentrations& Figures(const BedsideTick& tick, std::size_t model) {
  return model == 0 ? tick.concentrations : tick.second;
}

// From Start: the empty body, then each tick at its end.
TrendLine History(const std::vector<BedsideTick>& ticks, std::size_t model, std::size_t variant,
                  bool plasma) {
  TrendLine line{{0, 0}};
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const TickConcentrations& c = Figures(ticks[i], model);
    line.push_back({(i + 1) * kTickMinutes, plasma ? c.plasma[variant] : c.effect[variant]});
  }
  return line;
}

// From now: the state now, then each projected tick.
TrendLine Ahead(const ProjectedCurve& curve, double nowMinutes, double start, bool plasma) {
  TrendLine line{{nowMinutes, start}};
  for (std::size_t i = 0; i < curve.size(); ++i) {
    line.push_back(
        {nowMinutes + (i + 1) * kTickMinutes, plasma ? curve[i].plasma : curve[i].effect});
  }
  return line;
}

// A rate confirmed and a bolus given inside ticks, not at their starts.
void PlayRateAndBolus(Bedside& b, Drug drug) {
  b.TickTo(12);
  b.run.ConfirmRate(At(12.3), UsualRate(drug) * 2);
  b.TickTo(27);
  b.run.GiveBolus(At(27.6), 70);
  b.TickTo(60);
}

// Every point of every line, both models: the figures of the ticks, bit for bit, each at its
// tick's end, and each bolus marked at the start of the tick it entered.
TEST(TrendModel, CurvesAreTheTicksAsTheRunComputedThem) {
  for (const Drug drug : {Drug::Propofol, Drug::Remifentanil}) {
    SCOPED_TRACE(DrugName(drug));
    Bedside b(drug);
    b.run.GiveBolus(At(-3), 70);  // before Start: at Start
    b.Start();
    PlayRateAndBolus(b, drug);
    const TrendPicture& picture = b.trend.Picture();
    ASSERT_EQ(b.ticks.size(), 12u);
    for (std::size_t m = 0; m < 2; ++m) {
      ASSERT_EQ(picture.models[m].size(), Figures(b.ticks[0], m).variantCount) << "model " << m;
      for (std::size_t v = 0; v < picture.models[m].size(); ++v) {
        SCOPED_TRACE("model " + std::to_string(m) + " variant " + std::to_string(v));
        const TrendVariant& drawn = picture.models[m][v];
        EXPECT_EQ(drawn.plasma, History(b.ticks, m, v, true));
        EXPECT_EQ(drawn.effect, History(b.ticks, m, v, false));
        EXPECT_EQ(drawn.latest.plasma, b.state(m).variants[v].startState[kC1]);
        EXPECT_EQ(drawn.latest.effect, b.state(m).variants[v].startState[kCe]);
      }
    }
    // The one given at 27.6 s entered the sixth tick, which begins at 25 s.
    EXPECT_EQ(picture.bolusMinutes, std::vector<double>({0, 5 * kTickMinutes}));
  }
}

// What the trend is told is what it draws: figures told otherwise than the record would give
// stay as told, however many ticks pass. Only a trend that was not there for the ticks so far
// takes them from the record, once, and is told the rest.
TEST(TrendModel, TicksToldAreNeverReplayed) {
  const auto marked = [](const BedsideTick& tick) {
    BedsideTick told = tick;
    told.concentrations.plasma[0] = 1000 + static_cast<double>(tick.index);
    return told;
  };
  Bedside b(Drug::Propofol);
  b.tellAs = marked;
  b.Start();
  for (int tick = 1; tick <= 30; ++tick) b.TickTo(5.0 * tick);
  const TrendLine& told = b.trend.Picture().models[0][0].plasma;
  ASSERT_EQ(told.size(), 31u);
  for (std::size_t i = 1; i < told.size(); ++i) EXPECT_EQ(told[i].value, 1000.0 + i) << i;

  Bedside late(Drug::Propofol);
  late.tell = false;
  late.Start();
  late.run.CatchUp(At(100), kMale40);
  late.tell = true;
  late.tellAs = marked;
  late.trend.SetRun(late.run);  // opened now
  late.TickTo(105);
  const std::vector<BedsideTick> computed = late.ticks;
  late.tellAs = nullptr;
  const TrendLine& drawn = late.trend.Picture().models[0][0].plasma;
  ASSERT_EQ(drawn.size(), 22u);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(drawn[i + 1].value, computed[i].concentrations.plasma[0]) << "tick " << i + 1;
  }
  EXPECT_EQ(drawn.back().value, 1021) << "the tick told after the opening";
}

// Both projections of every variant of both models are the engine's from the run's state at
// the rate the run projects, a bolus that no tick has reached given at the next tick's start
// during a run and dropped by Abort; the wake-up and halving times are its stopped systems'.
TEST(TrendModel, ProjectionsAndWakeUpTimesAreTheEnginesFromTheRunsState) {
  struct Case {
    const char* name;
    double pendingDose;  // given after the last tick
    bool aborted;
    double level;
  };
  const Case cases[] = {{"at the rate", 0, false, 1},
                        {"a bolus for the next tick", 70, false, 1},
                        {"a bolus, then Abort", 70, true, 1},
                        {"a level above the run's", 0, false, 50}};
  for (const Drug drug : {Drug::Propofol, Drug::Remifentanil}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(DrugName(drug) + ", " + c.name);
      Bedside b(drug);
      b.Start();
      PlayRateAndBolus(b, drug);
      b.trend.SetWakeLevel(c.level);
      if (c.pendingDose > 0) b.run.GiveBolus(At(61), c.pendingDose);
      if (c.aborted) b.run.Stop();
      b.trend.SetRun(b.run);
      const TrendPicture& picture = b.trend.Picture();
      const double now = 12 * kTickMinutes;
      const double bolusPerKg = c.aborted ? 0 : c.pendingDose / kMale40.weightKg;
      for (std::size_t m = 0; m < 2; ++m) {
        const ModelChoice& model = b.record(m).model();
        const double factor = b.record(m).ratePerMinuteFactor();
        const ModelRun& state = b.state(m);
        const std::vector<ProjectedCurve> atRate =
            ProjectModelRun(state, model, kMale40, b.run.projectedRate(), factor,
                            kTrendProjectionTicks, bolusPerKg);
        const std::vector<ProjectedCurve> stopped =
            ProjectModelRun(state, model, kMale40, 0, factor, kTrendProjectionTicks, bolusPerKg);
        const std::vector<Washout> washouts = WashoutsFor(state, model, kMale40);
        const auto wake = WakeUpMinutes(state, washouts, c.level);
        const auto halving = HalvingMinutes(state, washouts);
        ASSERT_EQ(picture.models[m].size(), atRate.size());
        for (std::size_t v = 0; v < atRate.size(); ++v) {
          SCOPED_TRACE("model " + std::to_string(m) + " variant " + std::to_string(v));
          const TrendVariant& drawn = picture.models[m][v];
          const StateVector& x = state.variants[v].startState;
          EXPECT_EQ(drawn.projectedPlasma, Ahead(atRate[v], now, x[kC1], true));
          EXPECT_EQ(drawn.projectedEffect, Ahead(atRate[v], now, x[kCe], false));
          EXPECT_EQ(drawn.stoppedEffect, Ahead(stopped[v], now, x[kCe], false));
          EXPECT_EQ(drawn.wakeUpMinutes, wake[v]);
          EXPECT_EQ(drawn.halvingMinutes, halving[v]);
          EXPECT_TRUE(drawn.effectSiteAboveZero);
        }
      }
      EXPECT_FALSE(picture.planned);
      EXPECT_DOUBLE_EQ(picture.endMinutes, now + 20);
    }
  }
}

// With a plan, the projection at the rate is what the plan would give from now on: the run's
// own record continued with the plan's steps, replayed from the run's state, for each model.
TEST(TrendModel, ThePlanCurveIsTheRecordContinuedWithThePlan) {
  for (const Drug drug : {Drug::Propofol, Drug::Remifentanil}) {
    for (const std::size_t row : {std::size_t{0}, std::size_t{3}}) {
      SCOPED_TRACE(DrugName(drug) + ", row " + std::to_string(row));
      Bedside b(drug);
      b.Start();
      PlayRateAndBolus(b, drug);
      PlanRequest request;
      request.target = 4;
      request.row = row;
      BedsidePlan plan;
      ASSERT_TRUE(plan.Make(b.run, kMale40, request));
      b.trend.SetPlan(plan);
      const TrendPicture& picture = b.trend.Picture();
      EXPECT_TRUE(picture.planned);
      const std::size_t now = b.run.record().ticks();
      for (std::size_t m = 0; m < 2; ++m) {
        const InfusionRecord planned =
            plan.Planned(b.record(m), kMale40, now + kTrendProjectionTicks);
        ModelRun run = b.state(m);
        std::vector<ProjectedCurve> expected(picture.models[m].size());
        Replay(run, planned, now, planned.ticks(),
               [&](std::size_t, const TickInput&, const TickConcentrations& c) {
                 for (std::size_t v = 0; v < expected.size(); ++v) {
                   expected[v].push_back({c.plasma[v], c.effect[v]});
                 }
               });
        for (std::size_t v = 0; v < expected.size(); ++v) {
          SCOPED_TRACE("model " + std::to_string(m) + " variant " + std::to_string(v));
          ASSERT_EQ(expected[v].size(), static_cast<std::size_t>(kTrendProjectionTicks));
          const StateVector& x = b.state(m).variants[v].startState;
          const double minutes = static_cast<double>(now) * kTickMinutes;
          EXPECT_EQ(picture.models[m][v].projectedPlasma,
                    Ahead(expected[v], minutes, x[kC1], true));
          EXPECT_EQ(picture.models[m][v].projectedEffect,
                    Ahead(expected[v], minutes, x[kCe], false));
        }
      }
      b.trend.SetPlan(BedsidePlan{});  // the target cleared
      EXPECT_FALSE(b.trend.Picture().planned);
    }
  }
}

// Start clears the last run's curves, marks and readouts until the new run's first tick.
TEST(TrendModel, ARestartedRunClears) {
  Bedside b(Drug::Remifentanil);
  b.run.GiveBolus(At(-1), 70);
  b.Start();
  b.TickTo(50);
  b.run.Stop();
  b.trend.SetRun(b.run);
  ASSERT_EQ(b.trend.Picture().models[0][0].plasma.size(), 11u) << "Abort keeps them";

  b.Start(300);
  b.trend.SetRun(b.run);
  const TrendPicture& cleared = b.trend.Picture();
  EXPECT_TRUE(cleared.models[0].empty());
  EXPECT_TRUE(cleared.models[1].empty());
  EXPECT_TRUE(cleared.bolusMinutes.empty());
  EXPECT_DOUBLE_EQ(cleared.endMinutes, 20);
  b.TickTo(305);
  EXPECT_EQ(b.trend.Picture().models[0][0].plasma, History(b.ticks, 0, 0, true));
  EXPECT_EQ(b.trend.Picture().models[1][0].plasma, History(b.ticks, 1, 0, true));
}

// The highest point drawn in the run's last 10 minutes or ahead of now, or the level.
double HighestInView(const TrendPicture& picture, double nowMinutes, double level) {
  double top = level;
  const double from = nowMinutes - 10;
  for (const std::vector<TrendVariant>& model : picture.models) {
    for (const TrendVariant& v : model) {
      for (const TrendLine* line :
           {&v.plasma, &v.effect, &v.projectedPlasma, &v.projectedEffect, &v.stoppedEffect}) {
        for (const TrendPoint& p : *line) {
          if (p.minutes >= from) top = std::max(top, p.value);
        }
      }
    }
  }
  return top;
}

// The concentration axis holds the last 10 minutes, the projections and the level, with a
// tenth more above: a bolus's peak while it is recent, not once it is older.
TEST(TrendModel, TheConcentrationAxisHoldsTheLastMinutesTheProjectionsAndTheLevel) {
  struct Case {
    const char* name;
    double minutes;  // of run
    double level;
    bool peakInView;
  };
  const Case cases[] = {{"2 minutes after the bolus", 2, 1, true},
                        {"40 minutes after it", 40, 1, false},
                        {"a level above all", 40, 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bedside b(Drug::Propofol);
    b.run.GiveBolus(At(-1), 140);
    b.Start();
    b.trend.SetWakeLevel(c.level);
    b.TickTo(c.minutes * 60);
    const TrendPicture& picture = b.trend.Picture();
    const TrendLine& effect = picture.models[0][0].effect;
    double peak = 0;
    for (const TrendPoint& p : picture.models[0][0].plasma) peak = std::max(peak, p.value);
    const double now = static_cast<double>(b.ticks.size()) * kTickMinutes;
    EXPECT_EQ(picture.concentrationTop, HighestInView(picture, now, c.level) * 1.1);
    EXPECT_EQ(picture.concentrationTop >= peak, c.peakInView || c.level > peak)
        << picture.concentrationTop << " against the peak " << peak;
    EXPECT_DOUBLE_EQ(effect.back().minutes, c.minutes);
  }
}

// A long run is drawn in about a thousand points a line, from Start to the last tick.
TEST(TrendModel, ALongRunIsDrawnInAThousandPointsEndingWithTheLastTick) {
  Bedside b(Drug::Remifentanil);
  b.Start();
  b.TickTo(2500 * 5);
  ASSERT_EQ(b.ticks.size(), 2500u);
  const TrendLine& line = b.trend.Picture().models[0][1].effect;
  EXPECT_LE(line.size(), kTrendMaxPointsPerCurve + 2);
  EXPECT_GE(line.size(), kTrendMaxPointsPerCurve / 2);
  EXPECT_EQ(line.front(), (TrendPoint{0, 0}));
  EXPECT_EQ(line.back(),
            (TrendPoint{2500 * kTickMinutes, b.ticks.back().concentrations.effect[1]}));
}

}  // namespace
}  // namespace velmora
