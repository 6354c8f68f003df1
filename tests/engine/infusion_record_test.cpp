/*
 * Checks the mapping from seconds to five-second ticks, the record of rates, patients and boluses
 * by tick, and the replay of that record into a model run. A record is filled by tick number
 * through its setters or by appending ticks in sequence, and InputFor gives what holds at a tick.
 * Replay carries its state in the ModelRun it is given, so ranges replayed into one run must
 * follow on from each other. Its result is compared with a run advanced by hand and, where a tick
 * overflows, with a shorter replay.
 */
#include "engine/infusion_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/drug_kinetics.h"

namespace velmora {
namespace {

const PatientRecord kMale40{40, 1.75, 70, true};
const PatientRecord kFemale60{60, 1.62, 58, false};
const DrugKinetics& kPropofol = KineticsOf(Drug::Propofol);

// Compares the stored bytes, so 0.0 and -0.0 differ although == holds them equal.
bool SameBits(const ModelRun& a, const ModelRun& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(TickAtOrAfter, IsTheFirstTickStartingAtOrAfterATime) {
  struct Case {
    double seconds;
    std::size_t tick;
  };
  // A time just past a start belongs to the next tick: 5 s gives 1, the next double above it 2.
  // Negative times and NaN give 0, and huge ones stop at 10^15 instead of overflowing the
  // conversion to an integer.
  const Case cases[] = {
      {0, 0},
      {-3, 0},
      {0.001, 1},
      {4.999, 1},
      {5, 1},
      {5.000000000000001, 2},
      {10, 2},
      {3600, 720},
      {1e300, 1'000'000'000'000'000},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TickAtOrAfter(c.seconds), c.tick) << c.seconds;
  }
  // Every tick start found from its own seconds, and the next tick just after them.
  for (std::size_t tick = 0; tick < 100000; tick += 7) {
    // Multiples of 5 this small are exact doubles. At tick 0 the next double is so tiny that
    // dividing it by 5 rounds to 0, so a bare ceil(seconds / 5) would miss tick 1.
    const double start = static_cast<double>(tick) * 5;
    ASSERT_EQ(TickAtOrAfter(start), tick);
    ASSERT_EQ(TickAtOrAfter(std::nextafter(start, 1e300)), tick + 1);
  }
}

TEST(InfusionRecord, EachTickGetsWhatHoldsThen) {
  InfusionRecord record(kPropofol.defaultModel, kPropofol.ratePerMinuteFactor, kMale40);
  record.SetRate(4, 6);
  record.SetRate(2, 10);  // given out of order
  record.SetRate(4, 8);   // a second change for the same tick wins
  record.SetPatient(3, kFemale60);
  record.AddBolus(2, 1.5);
  record.AddBolus(2, 0.25);  // boluses of one tick add up
  record.AddBolus(5, 0.5);
  struct Expected {
    double rate;
    bool female;
    double bolusPerKg;
  };
  // Rates and patients hold until the next change, boluses act on one tick only: tick 2 gets 1.5 +
  // 0.25 = 1.75 and tick 3 none, while the rate of 10 lasts until tick 4.
  const Expected expected[] = {{0, false, 0}, {0, false, 0},  {10, false, 1.75}, {10, true, 0},
                               {8, true, 0},  {8, true, 0.5}, {8, true, 0}};
  for (std::size_t tick = 0; tick < std::size(expected); ++tick) {
    SCOPED_TRACE(tick);
    const TickInput input = record.InputFor(tick);
    EXPECT_EQ(input.rate, expected[tick].rate);
    EXPECT_EQ(input.patient.isMale, !expected[tick].female);
    EXPECT_EQ(input.bolusPerKg, expected[tick].bolusPerKg);
    EXPECT_EQ(input.model.model, DrugModel::Schnider);
    EXPECT_EQ(input.ratePerMinuteFactor, kPropofol.ratePerMinuteFactor);
  }
}

// A running program records its rate and patient at every tick; only changes are kept.
TEST(InfusionRecord, RepeatsAreNoChange) {
  InfusionRecord record(kPropofol.defaultModel, kPropofol.ratePerMinuteFactor);
  for (int tick = 0; tick < 1000; ++tick) record.AppendTick(kMale40, tick < 500 ? 10 : 6);
  EXPECT_EQ(record.ticks(), 1000u);
  EXPECT_EQ(record.changes(), 4u);  // the empty start, the patient, two rates
  record.AppendTick(kMale40, -0.0);
  record.AppendTick(kMale40, 0.0);  // equal, but other bits: a replay must give them
  EXPECT_EQ(record.changes(), 6u);
  // Clearing drops ticks and changes but keeps the model.
  record.Clear();
  EXPECT_EQ(record.ticks(), 0u);
  EXPECT_EQ(record.changes(), 0u);
  EXPECT_EQ(record.model().model, DrugModel::Schnider);
}

// The replay is the run the program computes tick by tick, boluses included.
TEST(Replay, IsTheTickByTickRunBitForBit) {
  InfusionRecord record(kPropofol.defaultModel, kPropofol.ratePerMinuteFactor, kMale40);
  record.AddBolus(0, 2);
  record.SetRate(0, 10);
  record.SetRate(60, 6);
  record.AddBolus(100, 0.5);
  record.SetPatient(150, kFemale60);
  record.SetTicks(240);

  ModelRun byHand;
  std::vector<TickConcentrations> handConcentrations;
  for (std::size_t tick = 0; tick < record.ticks(); ++tick) {
    TickInput input;
    input.model = kPropofol.defaultModel;
    input.ratePerMinuteFactor = kPropofol.ratePerMinuteFactor;
    input.patient = tick < 150 ? kMale40 : kFemale60;
    input.rate = tick < 60 ? 10 : 6;
    input.bolusPerKg = tick == 0 ? 2 : tick == 100 ? 0.5 : 0;
    handConcentrations.push_back(AdvanceModelRun(byHand, input));
  }

  ModelRun replayed;
  std::size_t visited = 0;
  // The cut falls just before the bolus of tick 100, so the second call must continue from the
  // state the first one left.
  Replay(replayed, record, 0, 100);  // in two parts, the first unwatched
  Replay(replayed, record, 100, record.ticks(),
         [&](std::size_t tick, const TickInput& input, const TickConcentrations& c) {
           EXPECT_EQ(tick, 100 + visited++);
           // The rate changed at tick 60, so it is 6 throughout the watched part, ticks 100 to
           // 239.
           EXPECT_EQ(input.rate, 6);
           EXPECT_EQ(std::memcmp(&c, &handConcentrations[tick], sizeof c), 0) << tick;
         });
  EXPECT_EQ(visited, 140u);
  EXPECT_TRUE(SameBits(replayed, byHand));
}

TEST(Replay, StopsAfterTheLastGoodTickAndPassesTheFailureOn) {
  InfusionRecord record(kPropofol.defaultModel, kPropofol.ratePerMinuteFactor, kMale40);
  record.SetRate(0, 10);
  // For 70 kg this is 7e308, above the largest double of about 1.8e308.
  record.AddBolus(3, 1e307);  // beyond the double range in C1
  record.SetTicks(6);
  ModelRun run;
  std::vector<std::size_t> ticks;
  EXPECT_THROW(Replay(run, record, 0, record.ticks(),
                      [&](std::size_t tick, const TickInput&, const TickConcentrations&) {
                        ticks.push_back(tick);
                      }),
               FloatingPointOverflow);
  // The visitor is not called for tick 3, whose bolus overflows.
  EXPECT_EQ(ticks, (std::vector<std::size_t>{0, 1, 2}));
  ModelRun threeTicks;
  Replay(threeTicks, record, 0, 3);
  for (std::size_t v = 0; v < kMaxVariants; ++v) {
    // The failed tick must leave the start states as three good ticks made them.
    EXPECT_EQ(run.variants[v].startState, threeTicks.variants[v].startState) << v;
  }
}

}  // namespace
}  // namespace velmora
