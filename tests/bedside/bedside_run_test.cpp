// The run at the bedside without a window: which tick computes what, on the clock.
#include "bedside/bedside_run.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/drug_kinetics.h"
#include "engine/infusion_record.h"

namespace velmora {
namespace {

// Not a multiple of the tick: ticks count from Start, not from the clock's zero.
constexpr std::int64_t kStartMs = 1'002'345;
const PatientRecord kMale40{40, 1.75, 70, true};
const PatientRecord kFemale60{60, 1.62, 58, false};
// A rate whose input the model cannot integrate: the tick that uses it fails.
constexpr double kBeyondTheModel = 1e308;

std::int64_t At(double seconds) {
  return kStartMs + std::llround(seconds * 1000);
}

// The states the next tick starts from; the result rows are the integrator's scratch.
bool SameState(const ModelRun& a, const ModelRun& b) {
  for (std::size_t v = 0; v < kMaxVariants; ++v) {
    const StateVector& x = a.variants[v].startState;
    const StateVector& y = b.variants[v].startState;
    if (std::memcmp(x.data(), y.data(), sizeof x) != 0) return false;
  }
  return true;
}

void ExpectSameBits(const TickConcentrations& actual, const TickConcentrations& expected) {
  ASSERT_EQ(actual.variantCount, expected.variantCount);
  for (std::size_t v = 0; v < expected.variantCount; ++v) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual.plasma[v]),
              std::bit_cast<std::uint64_t>(expected.plasma[v]))
        << "plasma of variant " << v << ": " << actual.plasma[v] << " vs " << expected.plasma[v];
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual.effect[v]),
              std::bit_cast<std::uint64_t>(expected.effect[v]))
        << "effect of variant " << v << ": " << actual.effect[v] << " vs " << expected.effect[v];
  }
}

// A rate confirmed or a dose given inside a tick, `atMs` after its start.
struct Inside {
  int atMs;
  bool bolus;
  double value;  // the rate, or the dose in mg or mcg
};

// What a tick that computed should carry, written down apart from the run: its rate and dose at
// its start, and what came inside it.
struct Given {
  double rate;
  double dose = 0;
  std::vector<Inside> inside = {};

  double EndRate() const {
    double end = rate;
    for (const Inside& e : inside) end = e.bolus ? end : e.value;
    return end;
  }
  double AllDoses() const {
    double all = dose;
    for (const Inside& e : inside) all += e.bolus ? e.value : 0;
    return all;
  }
};

// The record a run that computed these ticks should leave, built by hand.
InfusionRecord RecordOf(const ModelChoice& model, double factor, const PatientRecord& patient,
                        const std::vector<Given>& ticks) {
  InfusionRecord record(model, factor, patient);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    record.SetRate(i, ticks[i].rate);
    if (ticks[i].dose != 0) record.AddBolus(i, ticks[i].dose / patient.weightKg);
    const std::int64_t start = InfusionRecord::TickStartMs(i);
    for (const Inside& e : ticks[i].inside) {
      if (e.bolus) {
        record.AddBolusAt(start + e.atMs, e.value / patient.weightKg);
      } else {
        record.SetRateAt(start + e.atMs, e.value);
      }
    }
  }
  record.SetTicks(ticks.size());
  return record;
}

std::vector<TickConcentrations> Replayed(const InfusionRecord& record, ModelRun& run) {
  std::vector<TickConcentrations> out;
  Replay(run, record, 0, record.ticks(),
         [&](std::size_t, const TickInput&, const TickConcentrations& c) { out.push_back(c); });
  return out;
}

// One step of a scenario, at seconds from Start.
struct Event {
  enum Kind { Confirm, Start, Tick, Bolus, Stop } kind;
  double seconds = 0;
  double value = 0;  // the rate confirmed or the dose given
};

class Bedside : public ::testing::Test {
 protected:
  explicit Bedside(const DrugKinetics& drug = KineticsOf(Drug::Propofol),
                   PatientRecord patient = kMale40)
      : Bedside(drug.defaultModel, drug.ratePerMinuteFactor, patient) {}
  Bedside(const ModelChoice& model, double factor, PatientRecord patient)
      : model_(model), factor_(factor), patient_(patient), run_(model, factor) {
    run_.OnTick([this](const BedsideTick& tick) { seen_.push_back(tick); });
  }

  void Play(const std::vector<Event>& events) {
    for (const Event& e : events) {
      switch (e.kind) {
        case Event::Confirm:
          run_.ConfirmRate(At(e.seconds), e.value);
          break;
        case Event::Start:
          run_.Start(At(e.seconds));
          break;
        case Event::Tick:
          run_.CatchUp(At(e.seconds), patient_);
          break;
        case Event::Bolus:
          run_.GiveBolus(At(e.seconds), e.value);
          break;
        case Event::Stop:
          run_.Stop();
          break;
      }
    }
  }

  // Every tick the observers saw against a hand-built record of what each should have been
  // given, replayed from an empty body; and the run left where that replay ends.
  void ExpectTicksAsGiven(const std::vector<std::int64_t>& indices,
                          const std::vector<Given>& given) {
    ASSERT_EQ(seen_.size(), indices.size());
    ASSERT_EQ(given.size(), indices.size());
    ModelRun reference;
    const std::vector<TickConcentrations> expected =
        Replayed(RecordOf(model_, factor_, patient_, given), reference);
    for (std::size_t i = 0; i < seen_.size(); ++i) {
      SCOPED_TRACE("tick " + std::to_string(indices[i]));
      EXPECT_EQ(seen_[i].index, indices[i]);
      EXPECT_EQ(seen_[i].rate, given[i].EndRate());
      EXPECT_EQ(seen_[i].bolusDose, given[i].AllDoses());
      ExpectSameBits(seen_[i].concentrations, expected[i]);
    }
    EXPECT_TRUE(SameState(run_.run(), reference)) << "the run is where the replay ends";
    // The run's own record replays to the same run: the trend draws what was computed.
    ModelRun replayed;
    Replayed(run_.record(), replayed);
    EXPECT_TRUE(SameState(replayed, reference)) << "the record replays to the run";
  }

  static std::vector<std::int64_t> OneTo(std::int64_t last) {
    std::vector<std::int64_t> indices;
    for (std::int64_t i = 1; i <= last; ++i) indices.push_back(i);
    return indices;
  }

  ModelChoice model_;
  double factor_;
  PatientRecord patient_;
  BedsideRun run_;
  std::vector<BedsideTick> seen_;
};

// ---- The clock ----

// Tick n stands for Start + 5n s: a catch-up computes every tick due by then, and at least the
// next one, each exactly as if it had come on time.
TEST_F(Bedside, CatchUpComputesTheTicksDueByTheClock) {
  struct Case {
    std::vector<double> catchUps;  // seconds from Start
    std::vector<int> computed;     // by each
  };
  const Case cases[] = {
      {{5}, {1}},
      {{4.999}, {1}},          // early: at least the next tick
      {{0, 0, 0}, {1, 1, 1}},  // every call goes one tick on
      {{9.999}, {1}},
      {{10}, {2}},
      {{42}, {8}},  // the ticks of 5 to 40 s
      {{5, 10, 42, 47}, {1, 1, 6, 1}},
      {{24 * 3600}, {24 * 720}},  // a machine suspended for a day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.catchUps));
    BedsideRun run(model_, factor_);
    run.ConfirmRate(At(-1), 10);
    run.Start(At(0));
    std::int64_t total = 0;
    for (std::size_t i = 0; i < c.catchUps.size(); ++i) {
      const CatchUpResult result = run.CatchUp(At(c.catchUps[i]), patient_);
      EXPECT_EQ(result.computed, c.computed[i]);
      EXPECT_EQ(result.failed, 0);
      EXPECT_FALSE(result.lastFailed);
      total += c.computed[i];
    }
    EXPECT_EQ(run.ticksDone(), total);
    EXPECT_EQ(run.lastTick().index, total);
    EXPECT_EQ(run.record().ticks(), static_cast<std::size_t>(total));
    ModelRun reference;
    Replayed(RecordOf(model_, factor_, patient_, std::vector<Given>(total, {10})), reference);
    EXPECT_TRUE(SameState(run.run(), reference));
  }
}

// A rate confirmed at a time acts from that millisecond, inside the tick that holds it, also for
// ticks computed late; a tick already computed keeps its rate, and the rate then acts from the
// next tick's start. A tick's own rate is the one it ends at.
class RateOfEachTick : public Bedside, public ::testing::WithParamInterface<Drug> {
 protected:
  RateOfEachTick() : Bedside(KineticsOf(GetParam())) {}
};

TEST_P(RateOfEachTick, IsTheRateConfirmedAtTheTimeItStandsFor) {
  using E = Event;
  struct Case {
    const char* name;
    std::vector<Event> events;  // after Start, with 10 confirmed before it
    std::vector<Given> given;   // of ticks 1, 2, ...
  };
  const Case cases[] = {
      {"inside a tick: from its millisecond",
       {{E::Tick, 5}, {E::Confirm, 7, 20}, {E::Tick, 10}, {E::Tick, 15}},
       {{10}, {10, 0, {{2000, false, 20}}}, {20}}},
      {"62.5 s after Start: from 62.5 s, not from the tick's start at 60 s",
       {{E::Confirm, 62.5, 0}, {E::Tick, 70}},
       {{10},
        {10},
        {10},
        {10},
        {10},
        {10},
        {10},
        {10},
        {10},
        {10},
        {10},
        {10},
        {10, 0, {{2500, false, 0}}},
        {0}}},
      {"at a tick's end, before it is computed: from the next tick's start",
       {{E::Tick, 5}, {E::Confirm, 10, 20}, {E::Tick, 10}, {E::Tick, 15}},
       {{10}, {10}, {20}}},
      {"just after a tick's time: 1 ms into the next",
       {{E::Tick, 5}, {E::Confirm, 10.001, 20}, {E::Tick, 10.001}, {E::Tick, 15}},
       {{10}, {10}, {10, 0, {{1, false, 20}}}}},
      {"after a tick computed ahead of the clock: from the next tick's start",
       {{E::Tick, 0}, {E::Confirm, 2, 20}, {E::Tick, 5}},
       {{10}, {20}}},
      {"two inside one tick: each at its time",
       {{E::Tick, 5}, {E::Confirm, 6, 20}, {E::Confirm, 8, 30}, {E::Tick, 10}},
       {{10}, {10, 0, {{1000, false, 20}, {3000, false, 30}}}}},
      {"in ticks caught up late: each at its time",
       {{E::Tick, 5}, {E::Tick, 10}, {E::Confirm, 22, 20}, {E::Tick, 42}},
       {{10}, {10}, {10}, {10}, {10, 0, {{2000, false, 20}}}, {20}, {20}, {20}}},
      {"two in the ticks caught up",
       {{E::Tick, 5}, {E::Confirm, 12, 20}, {E::Confirm, 27, 30}, {E::Tick, 40}},
       {{10},
        {10},
        {10, 0, {{2000, false, 20}}},
        {20},
        {20},
        {20, 0, {{2000, false, 30}}},
        {30},
        {30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen_.clear();
    run_ = BedsideRun(model_, factor_);
    run_.OnTick([this](const BedsideTick& tick) { seen_.push_back(tick); });
    Play({{E::Confirm, -1, 10}, {E::Start, 0}});
    Play(c.events);
    ExpectTicksAsGiven(OneTo(std::ssize(c.given)), c.given);
  }
}

INSTANTIATE_TEST_SUITE_P(Drugs, RateOfEachTick,
                         ::testing::Values(Drug::Propofol, Drug::Remifentanil),
                         [](const auto& info) { return std::string(KineticsOf(info.param).name); });

TEST_F(Bedside, RateConfirmedBeforeStartIsTheRateOfTheFirstTick) {
  Play({{Event::Confirm, -30, 10}, {Event::Confirm, -2, 12}, {Event::Start, 0}, {Event::Tick, 5}});
  ExpectTicksAsGiven({1}, {{12}});
}

TEST_F(Bedside, WithoutAConfirmedRateTheRunGoesAtZero) {
  Play({{Event::Start, 0}, {Event::Tick, 10}});
  ExpectTicksAsGiven({1, 2}, {{0}, {0}});
}

// A second run starts from an empty body at the rate confirmed now, and counts its ticks anew;
// a change the first run had not reached yet is not carried into it.
TEST_F(Bedside, StartAfterARunBeginsAnew) {
  Play({{Event::Confirm, -1, 10}, {Event::Start, 0}, {Event::Tick, 20}});
  Play({{Event::Confirm, 22, 20}, {Event::Stop}});
  seen_.clear();
  Play({{Event::Confirm, 30, 6}, {Event::Start, 100}});
  EXPECT_EQ(run_.ticksDone(), 0);
  EXPECT_EQ(run_.record().ticks(), 0u);
  EXPECT_TRUE(SameState(run_.run(), ModelRun{}));
  Play({{Event::Tick, 110}});
  ExpectTicksAsGiven({1, 2}, {{6}, {6}});
}

// ---- Boluses ----

// A bolus acts at the millisecond it is given, inside the tick that holds it or at the start of
// the one that starts then; never in a tick already computed (then at the next tick's start);
// before Start, at Start.
TEST_F(Bedside, BolusActsWhenItIsGiven) {
  struct Case {
    const char* name;
    bool started;
    std::vector<double> catchUps;  // before the bolus
    double givenAt;
    std::int64_t atMs;  // from Start
  };
  const Case cases[] = {
      {"before Start", false, {}, -30, 0},
      {"at Start", true, {}, 0, 0},
      {"just after Start", true, {}, 0.001, 1},
      {"at the end of the first tick", true, {}, 4.999, 4999},
      {"as the second tick starts", true, {}, 5, 5000},
      {"just after", true, {}, 5.001, 5001},
      {"on time, as a tick starts", true, {5, 10}, 10, 10000},
      {"while ticks are late", true, {5, 10}, 42, 42000},
      {"with a tick computed ahead of the clock", true, {0}, 0, 5000},
      {"with two computed ahead", true, {3, 4}, 4.5, 10000},
  };
  const double dose = 2.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen_.clear();
    run_ = BedsideRun(model_, factor_);
    run_.OnTick([this](const BedsideTick& tick) { seen_.push_back(tick); });
    run_.ConfirmRate(At(-60), 10);
    if (c.started) run_.Start(At(0));
    for (double s : c.catchUps) run_.CatchUp(At(s), patient_);
    EXPECT_EQ(run_.GiveBolus(At(c.givenAt), dose), c.atMs);
    if (!c.started) run_.Start(At(0));
    run_.CatchUp(At(static_cast<double>(c.atMs) / 1000 + 10), patient_);
    std::vector<Given> given(seen_.size(), {10});
    Given& holding = given[static_cast<std::size_t>(c.atMs / kBedsideTickMs)];
    const int inTick = static_cast<int>(c.atMs % kBedsideTickMs);
    if (inTick == 0) {
      holding.dose = dose;
    } else {
      holding.inside = {{inTick, true, dose}};
    }
    ExpectTicksAsGiven(OneTo(std::ssize(seen_)), given);
  }
}

// Boluses of one moment add up in the order given, before Start as during the run; each moment
// acts at its own time, and the tick shows all it was given.
TEST_F(Bedside, BolusesOfOneMomentAddUp) {
  using E = Event;
  Play({{E::Confirm, -1, 10}, {E::Bolus, -1, 1.5}, {E::Start, 0}, {E::Bolus, 0, 0.25}});
  Play({{E::Bolus, 3, 2}, {E::Bolus, 3, 0.5}, {E::Bolus, 4, 0.5}, {E::Tick, 5}});
  EXPECT_EQ(run_.lastTick().index, 1);
  EXPECT_EQ(run_.lastTick().bolusDose, 1.5 + 0.25 + 2 + 0.5 + 0.5);
  Play({{E::Tick, 10}});
  EXPECT_EQ(run_.lastTick().bolusDose, 0) << "given once";
  ExpectTicksAsGiven(
      {1, 2}, {{10, 1.5 + 0.25, {{3000, true, 2}, {3000, true, 0.5}, {4000, true, 0.5}}}, {10}});
}

// Stop drops what no tick has given yet; a bolus given between runs belongs to the next.
TEST_F(Bedside, StopDropsBolusesNotYetGiven) {
  using E = Event;
  struct Case {
    const char* name;
    std::vector<Event> events;  // before the run that is looked at, which starts at 100
    double firstTickDose;
  };
  const Case cases[] = {
      {"given before a Start that never came", {{E::Bolus, -1, 3}, {E::Stop}}, 0},
      {"given during a run, for a tick not computed",
       {{E::Start, 0}, {E::Tick, 5}, {E::Bolus, 6, 3}, {E::Stop}},
       0},
      {"given after the run", {{E::Start, 0}, {E::Tick, 5}, {E::Stop}, {E::Bolus, 50, 3}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_ = BedsideRun(model_, factor_);
    run_.ConfirmRate(At(-60), 10);
    Play(c.events);
    seen_.clear();
    run_.OnTick([this](const BedsideTick& tick) { seen_.push_back(tick); });
    Play({{E::Start, 100}, {E::Tick, 110}});
    ExpectTicksAsGiven({1, 2}, {{10, c.firstTickDose}, {10}});
  }
}

// The dose is in mg or mcg; the model takes it per kg of the patient at its tick. Every model
// of both drugs, bit for bit with the record replayed.
const DrugKinetics& DrugOf(DrugModel model) {
  const bool propofol = model == DrugModel::Schnider || model == DrugModel::EleveldPropofol;
  return KineticsOf(propofol ? Drug::Propofol : Drug::Remifentanil);
}

class BolusInEveryModel : public Bedside, public ::testing::WithParamInterface<DrugModel> {
 protected:
  BolusInEveryModel() : Bedside(GetParam(), DrugOf(GetParam()).ratePerMinuteFactor, kFemale60) {}
};

TEST_P(BolusInEveryModel, ConcentrationsAreThoseOfTheRecordReplayed) {
  using E = Event;
  Play({{E::Confirm, -1, 4}, {E::Bolus, -1, 1.5}, {E::Start, 0}, {E::Tick, 5}, {E::Tick, 10}});
  Play({{E::Confirm, 12, 6}, {E::Tick, 15}, {E::Bolus, 17, 0.8}, {E::Tick, 20}, {E::Tick, 25}});
  ASSERT_EQ(run_.lastTick().index, 5);
  EXPECT_EQ(seen_[3].bolusDose, 0.8);
  Play({{E::Tick, 30}, {E::Bolus, 31, 0.3}, {E::Bolus, 33, 0.45}, {E::Tick, 60}});
  std::vector<Given> given(12, {6});
  given[0] = {4, 1.5};
  given[1] = {4};
  given[2] = {4, 0, {{2000, false, 6}}};
  given[3].inside = {{2000, true, 0.8}};
  given[6].inside = {{1000, true, 0.3}, {3000, true, 0.45}};
  ExpectTicksAsGiven(OneTo(12), given);
  for (std::size_t tick : {0u, 3u, 6u}) {
    EXPECT_EQ(run_.record().InputFor(tick).BolusesPerKg() * kFemale60.weightKg,
              given[tick].AllDoses())
        << "the record holds the boluses of tick " << tick + 1;
  }
  // The boluses change what the model computes: the replay above is no empty check.
  std::vector<Given> rates = given;
  for (Given& g : rates) {
    g.dose = 0;
    std::erase_if(g.inside, [](const Inside& e) { return e.bolus; });
  }
  ModelRun without;
  const std::vector<TickConcentrations> plain =
      Replayed(RecordOf(model_, factor_, patient_, rates), without);
  for (std::size_t tick : {0u, 3u, 6u}) {
    EXPECT_GT(seen_[tick].concentrations.plasma[0], plain[tick].plasma[0]) << tick + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, BolusInEveryModel,
                         ::testing::Values(DrugModel::Schnider, DrugModel::Minto,
                                           DrugModel::EleveldPropofol,
                                           DrugModel::EleveldRemifentanil),
                         [](const auto& info) {
                           return std::string(DrugOf(info.param).name) +
                                  std::string(DescribeModel(info.param).name);
                         });

// ---- Ticks the model cannot compute ----

// A run whose state stands at the edge of the double range: its next tick cannot be computed.
void PushToTheEdgeOfTheDoubleRange(BedsideRun& run) {
  for (VariantState& v : run.run().variants) v.startState[kC1] = 1.7e308;
}

// A failed tick is skipped, not retried: the run, its record, the last tick and the bolus
// still to give stay as they were, and the observers hear nothing of it.
TEST_F(Bedside, FailedTickLeavesTheRunAsItWas) {
  Play({{Event::Confirm, -1, 10}, {Event::Start, 0}, {Event::Tick, 5}, {Event::Bolus, 5, 2}});
  const ModelRun good = run_.run();
  PushToTheEdgeOfTheDoubleRange(run_);
  const ModelRun pushed = run_.run();
  const BedsideTick last = run_.lastTick();

  const CatchUpResult result = run_.CatchUp(At(10), patient_);
  EXPECT_EQ(result.computed, 0);
  EXPECT_EQ(result.failed, 1);
  EXPECT_TRUE(result.lastFailed);
  EXPECT_TRUE(SameState(run_.run(), pushed));
  EXPECT_EQ(run_.ticksDone(), 2);
  EXPECT_EQ(run_.record().ticks(), 1u);
  EXPECT_EQ(run_.lastTick().index, last.index);
  EXPECT_EQ(seen_.size(), 1u);

  run_.run() = good;
  const CatchUpResult next = run_.CatchUp(At(15), patient_);
  EXPECT_EQ(next.computed, 1);
  EXPECT_FALSE(next.lastFailed);
  // Tick 2 never happened for the model: tick 3 follows tick 1, with the bolus.
  ExpectTicksAsGiven({1, 3}, {{10}, {10, 2}});
}

// Within one catch-up a tick that fails is skipped and the others are computed from the run as
// it was; the result counts both and says whether the last one failed. A bolus due at the
// failed tick goes to the next one computed.
TEST_F(Bedside, CatchUpGoesOnPastAFailingTick) {
  using E = Event;
  ASSERT_FALSE(run_.RateComputes(kBeyondTheModel, patient_));
  struct Case {
    const char* name;
    std::vector<Event> events;  // between ticks 1 and 2 (at 10) and the catch-up at 40 s
    CatchUpResult result;
    std::vector<std::int64_t> computed;
    std::vector<Given> given;  // of the ticks computed
  };
  const Case cases[] = {
      {"one amid them",
       {{E::Confirm, 10, kBeyondTheModel}, {E::Confirm, 15, 10}},
       {5, 1, false},
       {1, 2, 4, 5, 6, 7, 8},
       std::vector<Given>(7, {10})},
      {"two in a row",
       {{E::Confirm, 10, kBeyondTheModel}, {E::Confirm, 20, 10}},
       {4, 2, false},
       {1, 2, 5, 6, 7, 8},
       std::vector<Given>(6, {10})},
      {"inside a tick: it and the next, which starts at that rate",
       {{E::Confirm, 12, kBeyondTheModel}, {E::Confirm, 17, 10}},
       {4, 2, false},
       {1, 2, 5, 6, 7, 8},
       std::vector<Given>(6, {10})},
      {"the last",
       {{E::Confirm, 35, kBeyondTheModel}},
       {5, 1, true},
       {1, 2, 3, 4, 5, 6, 7},
       std::vector<Given>(7, {10})},
      {"with a bolus due",
       {{E::Bolus, 10, 2}, {E::Confirm, 10, kBeyondTheModel}, {E::Confirm, 15, 10}},
       {5, 1, false},
       {1, 2, 4, 5, 6, 7, 8},
       {{10}, {10}, {10, 2}, {10}, {10}, {10}, {10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen_.clear();
    run_ = BedsideRun(model_, factor_);
    run_.OnTick([this](const BedsideTick& tick) { seen_.push_back(tick); });
    Play({{E::Confirm, -1, 10}, {E::Start, 0}, {E::Tick, 5}, {E::Tick, 10}});
    Play(c.events);
    const CatchUpResult result = run_.CatchUp(At(40), patient_);
    EXPECT_EQ(result.computed, c.result.computed);
    EXPECT_EQ(result.failed, c.result.failed);
    EXPECT_EQ(result.lastFailed, c.result.lastFailed);
    EXPECT_EQ(run_.ticksDone(), 8);
    EXPECT_EQ(run_.lastTick().index, c.computed.back());
    ExpectTicksAsGiven(c.computed, c.given);
  }
}

// A trial on a copy of the run, or on an empty body before Start: the run is not touched.
TEST_F(Bedside, RateIsTriedOnACopyOfTheRun) {
  EXPECT_TRUE(run_.RateComputes(10, patient_));
  EXPECT_FALSE(run_.RateComputes(kBeyondTheModel, patient_));
  Play({{Event::Confirm, -1, 10}, {Event::Start, 0}, {Event::Tick, 15}});
  const ModelRun before = run_.run();
  EXPECT_TRUE(run_.RateComputes(20, patient_));
  EXPECT_TRUE(SameState(run_.run(), before));
  PushToTheEdgeOfTheDoubleRange(run_);
  EXPECT_FALSE(run_.RateComputes(0, patient_)) << "tried on this run, not an empty body";
  run_.Stop();
  EXPECT_TRUE(run_.RateComputes(0, patient_)) << "after the run, on an empty body";
}

// ---- What others see ----

TEST_F(Bedside, ObserversHearEachComputedTickOnceInOrder) {
  std::vector<std::pair<int, std::int64_t>> heard;
  for (int observer : {1, 2}) {
    run_.OnTick([&, observer](const BedsideTick& tick) {
      heard.emplace_back(observer, tick.index);
      EXPECT_EQ(run_.lastTick().index, tick.index);
    });
  }
  Play({{Event::Start, 0}, {Event::Tick, 5}, {Event::Tick, 17}, {Event::Tick, 20}});
  const std::vector<std::pair<int, std::int64_t>> expected = {{1, 1}, {2, 1}, {1, 2}, {2, 2},
                                                              {1, 3}, {2, 3}, {1, 4}, {2, 4}};
  EXPECT_EQ(heard, expected);
}

// The trend projects the confirmed rate during a run, the last run's afterwards.
TEST_F(Bedside, ProjectedRateFollowsTheRun) {
  using E = Event;
  struct Step {
    Event event;
    double projected;
  };
  const Step steps[] = {
      {{E::Confirm, -5, 4}, 0},  // no run yet
      {{E::Start, 0}, 4},        // the rate confirmed before it
      {{E::Confirm, 7, 6}, 6},   // before the tick it acts in
      {{E::Tick, 10}, 6},        // a tick changes nothing
      {{E::Stop}, 6},            // the run's last rate stays
      {{E::Confirm, 20, 8}, 6},  // and outlives a rate confirmed since
      {{E::Start, 30}, 8},       // until the next run starts at it
  };
  EXPECT_EQ(run_.projectedRate(), 0);
  for (const Step& step : steps) {
    Play({step.event});
    EXPECT_EQ(run_.projectedRate(), step.projected)
        << "after event " << step.event.kind << " at " << step.event.seconds;
  }
}

// ---- The typed rate that waits ----

// A typed rate reminds from the second tick after it; typing again counts anew; a refusal
// keeps it pending; settling ends it.
TEST(BedsideReminder, CountsTheTicksAfterARateIsTyped) {
  enum Op { Typed, Refused, Settled, Step };
  struct Move {
    Op op;
    int state;
    bool reminds = false;  // for Step
  };
  struct Case {
    const char* name;
    std::vector<Move> moves;
  };
  const Case cases[] = {
      {"nothing typed", {{Step, 0}, {Step, 0}}},
      {"typed", {{Typed, 1}, {Step, 2}, {Step, 2, true}, {Step, 2, true}}},
      {"typed again", {{Typed, 1}, {Step, 2}, {Typed, 1}, {Step, 2}, {Step, 2, true}}},
      {"refused, nothing typed", {{Refused, 1}, {Step, 2}, {Step, 2, true}}},
      {"refused once reminding", {{Typed, 1}, {Step, 2}, {Refused, 2}, {Step, 2, true}}},
      {"settled", {{Typed, 1}, {Step, 2}, {Settled, 0}, {Step, 0}, {Step, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BedsideRun run(KineticsOf(Drug::Propofol).defaultModel, 1.0 / 60);
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      const Move& m = c.moves[i];
      bool reminds = false;
      switch (m.op) {
        case Typed:
          run.RateTyped();
          break;
        case Refused:
          run.RateRefused();
          break;
        case Settled:
          run.RateSettled();
          break;
        case Step:
          reminds = run.ReminderStep();
          break;
      }
      EXPECT_EQ(run.rateChangeState(), m.state) << "move " << i;
      EXPECT_EQ(reminds, m.reminds) << "move " << i;
    }
  }
}

}  // namespace
}  // namespace velmora
