// A tick with events inside: integrated up to each event, the event acting at that instant.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/drug_kinetics.h"
#include "engine/engine.h"
#include "engine/infusion_record.h"

namespace velmora {
namespace {

const PatientRecord kMale40{40, 1.75, 70, true};
const DrugKinetics& kPropofol = KineticsOf(Drug::Propofol);

using Kind = TickEvent::Kind;

// The state the run reached after some ticks at 10 mg/h, so that every compartment holds drug.
VariantState Loaded(const ModelParameters& model) {
  VariantState state;
  for (int tick = 0; tick < 24; ++tick) {
    IntegrateVariantTick(state, model, 10, kMale40.weightKg, kPropofol.ratePerMinuteFactor, 0);
    state.startState = state.results[5];
  }
  return state;
}

// The same pieces by hand, each in `stepsPerSecond` x ceil(piece / 1 s) equal steps: with 1,
// the engine's own steps; with many, close to the exact solution.
StateVector ByHand(StateVector y, const ModelParameters& model, double rate,
                   const std::vector<TickEvent>& events, int stepsPerSecond) {
  int at = 0;
  std::size_t e = 0;
  while (at < kTickMs) {
    const int next = e < events.size() ? events[e].atMs : kTickMs;
    if (next > at) {
      const int steps = stepsPerSecond * ((next - at + 999) / 1000);
      std::vector<StateVector> rows(static_cast<std::size_t>(steps) + 1);
      const CompartmentSystem system{
          SimulationParametersFor(model, rate, kMale40.weightKg, kPropofol.ratePerMinuteFactor)};
      EXPECT_EQ(RungeKuttaSystem(4, y, system, 0, (next - at) / 60000.0, steps, steps, rows.data()),
                IntegrationError::None);
      y = rows.back();
    }
    at = next;
    for (; e < events.size() && events[e].atMs == at; ++e) {
      if (events[e].kind == Kind::Rate) rate = events[e].value;
      if (events[e].kind == Kind::Bolus) y[kC1] += events[e].value * kMale40.weightKg / model.V1;
    }
  }
  return y;
}

TEST(EventTick, EachPieceEndsOnItsEventAndTheEventActsThen) {
  struct Case {
    const char* name;
    std::vector<TickEvent> events;
  };
  const Case cases[] = {
      {"a rate at 2.5 s", {{2500, Kind::Rate, 0}}},
      {"a rate 1 ms in", {{1, Kind::Rate, 40}}},
      {"a rate 1 ms before the end", {{4999, Kind::Rate, 40}}},
      {"a bolus at 2.5 s", {{2500, Kind::Bolus, 2}}},
      {"a bolus and a rate at one moment", {{1200, Kind::Bolus, 1}, {1200, Kind::Rate, 30}}},
      {"two rates at one moment: the later", {{3000, Kind::Rate, 99}, {3000, Kind::Rate, 5}}},
      {"three apart", {{700, Kind::Rate, 20}, {2100, Kind::Bolus, 0.5}, {4300, Kind::Rate, 0}}},
  };
  const ModelParameters model =
      VariantModelParameters(DrugModel::Schnider, LbmVariant::James, kMale40);
  const VariantState loaded = Loaded(model);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VariantState state = loaded;
    IntegrateVariantTick(state, model, 10, kMale40.weightKg, kPropofol.ratePerMinuteFactor, 0,
                         c.events);
    const StateVector engine = state.results[5];
    const StateVector same = ByHand(loaded.startState, model, 10, c.events, 1);
    EXPECT_EQ(std::memcmp(engine.data(), same.data(), sizeof engine), 0)
        << "no step crosses an event";
    const StateVector fine = ByHand(loaded.startState, model, 10, c.events, 200);
    for (std::size_t i = kC1; i <= kCe; ++i) {
      EXPECT_NEAR(engine[i], fine[i], 1e-9 * fine[i]) << "compartment " << i;
    }
    EXPECT_EQ(state.startState, loaded.startState) << "the caller advances the state";
  }
}

// The seen fault: a rate stopped 2.5 s into a tick differs from one stopped at its start, and
// the difference is what 2.5 s of infusion gives.
TEST(EventTick, ARateInsideATickIsNotTheRateFromItsStart) {
  const ModelParameters model =
      VariantModelParameters(DrugModel::Schnider, LbmVariant::James, kMale40);
  const VariantState loaded = Loaded(model);
  VariantState inside = loaded, fromStart = loaded, atEnd = loaded;
  IntegrateVariantTick(inside, model, 10, 70, kPropofol.ratePerMinuteFactor, 0,
                       {{2500, Kind::Rate, 0}});
  IntegrateVariantTick(fromStart, model, 0, 70, kPropofol.ratePerMinuteFactor, 0);
  IntegrateVariantTick(atEnd, model, 10, 70, kPropofol.ratePerMinuteFactor, 0);
  EXPECT_GT(inside.results[5][kC1], fromStart.results[5][kC1]);
  EXPECT_LT(inside.results[5][kC1], atEnd.results[5][kC1]);
}

// Row s is the end of the first step that ends at or after s seconds, as the integrator picks its
// rows; the time column runs on through the pieces.
TEST(EventTick, RowsAreThoseOfTheSecondsAndTimeGoesOn) {
  const ModelParameters model =
      VariantModelParameters(DrugModel::Schnider, LbmVariant::James, kMale40);
  VariantState state = Loaded(model);
  const double start = state.startState[kT];
  IntegrateVariantTick(state, model, 10, 70, kPropofol.ratePerMinuteFactor, 0,
                       {{2500, Kind::Rate, 20}});
  // Pieces of 2.5 s in 3 steps each: steps end at 0.83, 1.67, 2.5, 3.33, 4.17, 5 s.
  const double ends[] = {0, 2.5 / 3, 5.0 / 3, 2.5, 2.5 + 2.5 / 3, 2.5 + 5.0 / 3, 5};
  const int rowStep[] = {0, 2, 3, 4, 5, 6};
  for (int row = 0; row <= 5; ++row) {
    EXPECT_NEAR(state.results[static_cast<std::size_t>(row)][kT] - start, ends[rowStep[row]] / 60,
                1e-12)
        << "row " << row;
  }
}

// The record gives each tick the events inside it, at their offsets, and the rate and boluses of
// its start; one before Start acts at Start; a tick replayed from it is the tick appended.
TEST(EventTick, TheRecordKeepsEventsAtTheirMillisecond) {
  InfusionRecord record(DrugModel::Schnider, kPropofol.ratePerMinuteFactor, kMale40);
  record.AddBolusAt(-3000, 1);
  record.SetRateAt(-500, 10);
  record.SetRateAt(62500, 0);
  record.AddBolusAt(65000, 2);
  record.AddBolusAt(67001, 0.5);
  record.SetTicks(20);
  const TickInput first = record.InputFor(0);
  EXPECT_EQ(first.rate, 10);
  EXPECT_EQ(first.bolusPerKg, 1);
  EXPECT_TRUE(first.events.empty());
  const TickInput seen = record.InputFor(12);  // 60 to 65 s
  EXPECT_EQ(seen.rate, 10);
  ASSERT_EQ(seen.events.size(), 1u);
  EXPECT_EQ(seen.events[0].atMs, 2500);
  EXPECT_EQ(seen.events[0].kind, Kind::Rate);
  EXPECT_EQ(seen.EndRate(), 0);
  const TickInput next = record.InputFor(13);
  EXPECT_EQ(next.rate, 0);
  EXPECT_EQ(next.bolusPerKg, 2) << "at a tick's start: the tick's own";
  ASSERT_EQ(next.events.size(), 1u);
  EXPECT_EQ(next.events[0].atMs, 2001);
  EXPECT_EQ(next.BolusesPerKg(), 2.5);

  InfusionRecord copy(DrugModel::Schnider, kPropofol.ratePerMinuteFactor, kMale40);
  for (std::size_t tick = 0; tick < record.ticks(); ++tick) copy.AppendTick(record.InputFor(tick));
  ModelRun a, b;
  Replay(a, record, 0, record.ticks());
  Replay(b, copy, 0, copy.ticks());
  EXPECT_EQ(std::memcmp(&a.variants, &b.variants, sizeof a.variants), 0);
}

}  // namespace
}  // namespace velmora
