#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "engine/drug_kinetics.h"
#include "engine/engine.h"
#include "engine/projection.h"

namespace velmora {
namespace {

struct TestDrug {
  const char* name;
  DrugModel model;
  double factor;
};
TestDrug FromKinetics(Drug drug) {
  const DrugKinetics& kinetics = KineticsOf(drug);
  return {kinetics.name.data(), kinetics.defaultModel, kinetics.ratePerMinuteFactor};
}
const TestDrug kPropofol = FromKinetics(Drug::Propofol);
const TestDrug kRemifentanil = FromKinetics(Drug::Remifentanil);

const PatientRecord kMale40{40, 1.75, 70, true};
const PatientRecord kFemale70{70, 1.60, 55, false};
const PatientRecord kMale25Heavy{25, 1.90, 110, true};

ModelRun RunFor(const TestDrug& drug, const PatientRecord& patient, double rate, int ticks) {
  ModelRun run;
  for (int i = 0; i < ticks; ++i) AdvanceModelRun(run, drug.model, patient, rate, drug.factor);
  return run;
}

bool SameBits(const void* a, const void* b, std::size_t size) {
  return std::memcmp(a, b, size) == 0;
}

TEST(Projection, EveryTickIsTheRunsOwnBitForBitAndTheRunIsLeftAlone) {
  for (const TestDrug& drug : {kPropofol, kRemifentanil}) {
    SCOPED_TRACE(drug.name);
    ModelRun run = RunFor(drug, kMale40, drug.model == DrugModel::Minto ? 0.25 : 10, 40);
    const ModelRun before = run;

    const double newRate = drug.model == DrugModel::Minto ? 0.1 : 4;
    const auto curves = ProjectModelRun(run, drug.model, kMale40, newRate, drug.factor, 30);

    EXPECT_TRUE(SameBits(&before, &run, sizeof run));
    ASSERT_EQ(curves.size(), run.variants.size());
    for (int tick = 0; tick < 30; ++tick) {
      AdvanceModelRun(run, drug.model, kMale40, newRate, drug.factor);
      for (std::size_t v = 0; v < curves.size(); ++v) {
        ASSERT_EQ(curves[v].size(), 30u);
        SCOPED_TRACE("variant " + std::to_string(v) + " tick " + std::to_string(tick));
        EXPECT_EQ(curves[v][tick].plasma, run.variants[v].startState[kC1]);
        EXPECT_EQ(curves[v][tick].effect, run.variants[v].startState[kCe]);
      }
    }
  }
}

// A bolus given and not yet reached by a tick: the projection gives it at its first tick, as the
// run's next tick does, in every model the trend projects, at the rate and stopped.
TEST(Projection, ABolusDueAtTheNextTickIsTheRunsOwnBitForBit) {
  struct Case {
    const char* name;
    ModelChoice model;
    double factor;
    double rate;
    double bolusPerKg;
  };
  const Case cases[] = {
      {"Schnider", DrugModel::Schnider, kPropofol.factor, 10, 2},
      {"Schnider stopped", DrugModel::Schnider, kPropofol.factor, 0, 1.5},
      {"Minto", DrugModel::Minto, kRemifentanil.factor, 0.25, 1},
      {"Eleveld propofol with opioids", ModelChoice(DrugModel::EleveldPropofol, {true, false}),
       kPropofol.factor, 10, 2},
      {"Eleveld propofol without opioids", ModelChoice(DrugModel::EleveldPropofol, {false, false}),
       kPropofol.factor, 10, 2},
      {"Eleveld remifentanil", DrugModel::EleveldRemifentanil, kRemifentanil.factor, 0.25, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TickInput input;
    input.model = c.model;
    input.patient = kMale40;
    input.rate = c.rate == 0 ? 6 : c.rate;  // a run under way, then the projected rate
    input.ratePerMinuteFactor = c.factor;
    ModelRun run;
    for (int i = 0; i < 40; ++i) AdvanceModelRun(run, input);
    input.rate = c.rate;
    const ModelRun before = run;

    const auto curves = ProjectModelRun(run, c.model, kMale40, c.rate, c.factor, 30, c.bolusPerKg);
    const auto without = ProjectModelRun(run, c.model, kMale40, c.rate, c.factor, 30);

    EXPECT_TRUE(SameBits(&before, &run, sizeof run));
    ASSERT_EQ(curves.size(), VariantCount(c.model.model));
    for (int tick = 0; tick < 30; ++tick) {
      input.bolusPerKg = tick == 0 ? c.bolusPerKg : 0;  // the next tick only
      AdvanceModelRun(run, input);
      for (std::size_t v = 0; v < curves.size(); ++v) {
        SCOPED_TRACE("variant " + std::to_string(v) + " tick " + std::to_string(tick));
        ASSERT_EQ(curves[v].size(), 30u);
        EXPECT_EQ(curves[v][tick].plasma, run.variants[v].startState[kC1]);
        EXPECT_EQ(curves[v][tick].effect, run.variants[v].startState[kCe]);
        EXPECT_GT(curves[v][tick].plasma, without[v][tick].plasma);
      }
    }
  }
}

// The trend draws a run replayed from what it was given: the same bits as the run itself, rate
// changes and a changed patient included, and a record that grows only at a change.
TEST(RunHistory, ReplayOfTheRecordIsTheRunBitForBit) {
  const auto& drug = kRemifentanil;
  const PatientRecord female = {40, 1.75, 70, false};
  ModelRun run;
  InfusionRecord record(drug.model, drug.factor);
  RunHistory history;
  std::vector<Concentrations> shown;
  for (int tick = 0; tick < 200; ++tick) {
    const double rate = tick < 50 ? 0.25 : tick < 120 ? 0.1 : 0.4;
    const PatientRecord& patient = tick < 150 ? kMale40 : female;
    AdvanceModelRun(run, drug.model, patient, rate, drug.factor);
    record.AppendTick(patient, rate);
    shown.push_back({run.variants[2].startState[kC1], run.variants[2].startState[kCe]});
    if (tick == 70) history.CatchUp(record);  // part now, part later
  }
  history.CatchUp(record);
  EXPECT_EQ(record.changes(), 6u);  // the empty start, two patients, three rates
  ASSERT_EQ(history.ticks(), 200u);
  EXPECT_TRUE(SameBits(&history.state(), &run, sizeof run));
  for (std::size_t tick = 0; tick < shown.size(); ++tick) {
    EXPECT_EQ(history.curves()[2][tick].plasma, shown[tick].plasma) << "tick " << tick;
    EXPECT_EQ(history.curves()[2][tick].effect, shown[tick].effect) << "tick " << tick;
  }
}

// The trend marks each bolus where it entered: one mark per tick that began with any, found
// however the replay is split, and forgotten with the history.
TEST(RunHistory, KnowsTheTicksThatBeganWithABolus) {
  const auto& drug = kPropofol;
  InfusionRecord record(drug.model, drug.factor);
  record.AddBolus(0, 2);  // given before Start
  record.AddBolus(30, 1);
  record.AddBolus(30, 0.5);  // two in one tick enter together
  record.AddBolus(99, 1);
  for (int tick = 0; tick < 100; ++tick) record.AppendTick(kMale40, 10);
  RunHistory history;
  record.SetTicks(30);  // the tick of the second bolus not yet replayed
  history.CatchUp(record);
  EXPECT_EQ(history.bolusTicks(), std::vector<std::size_t>({0}));
  record.SetTicks(100);
  history.CatchUp(record);
  EXPECT_EQ(history.bolusTicks(), std::vector<std::size_t>({0, 30, 99}));
  history.Clear();
  EXPECT_TRUE(history.bolusTicks().empty());
}

// ---- An exact solution written apart from the engine: the matrix exponential of the
// stopped system by scaling and squaring a Taylor series, stepped one second at a time. ----

using Matrix = std::array<std::array<double, 4>, 4>;

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix c{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

Matrix Exponential(Matrix a, double minutes) {
  constexpr int kSquarings = 20;
  for (auto& row : a)
    for (double& x : row) x *= minutes / (1 << kSquarings);
  Matrix sum{}, term{};
  for (int i = 0; i < 4; ++i) sum[i][i] = term[i][i] = 1;
  for (int n = 1; n < 20; ++n) {
    term = Multiply(term, a);
    for (auto& row : term)
      for (double& x : row) x /= n;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) sum[i][j] += term[i][j];
  }
  for (int s = 0; s < kSquarings; ++s) sum = Multiply(sum, sum);
  return sum;
}

// Mass balance of the documented model: central, two peripheral compartments and an effect
// site of a ten-thousandth of the central volume, in concentrations.
Matrix StoppedSystem(const ModelParameters& m) {
  const double V1 = m.V1, Ve = V1 * 0.0001, V2 = V1 * m.k12 / m.k21, V3 = V1 * m.k13 / m.k31;
  const double k1e = m.ke0 * Ve / V1;
  Matrix a{};
  a[0] = {-(m.k10 + m.k12 + m.k13 + k1e), m.k21 * V2 / V1, m.k31 * V3 / V1, m.ke0 * Ve / V1};
  a[1] = {m.k12 * V1 / V2, -m.k21, 0, 0};
  a[2] = {m.k13 * V1 / V3, 0, -m.k31, 0};
  a[3] = {k1e * V1 / Ve, 0, 0, -m.ke0};
  return a;
}

// Seconds of the first whole second that ends at or below the level; none within 24 hours.
std::optional<double> ReferenceSecondsToLevel(const ModelParameters& m, const StateVector& s,
                                              double level) {
  if (s[kCe] <= level) return 0.0;
  const Matrix step = Exponential(StoppedSystem(m), 1.0 / 60);
  std::array<double, 4> x = {s[kC1], s[kC2], s[kC3], s[kCe]};
  for (int second = 1; second <= 24 * 3600; ++second) {
    std::array<double, 4> next{};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) next[i] += step[i][j] * x[j];
    x = next;
    if (x[3] <= level) return second;
  }
  return std::nullopt;
}

struct WakeCase {
  TestDrug drug;
  PatientRecord patient;
  double rate;
  int ticks;
  double level;
};

std::string Describe(const WakeCase& c) {
  std::ostringstream text;
  text << c.drug.name << " age " << c.patient.ageYears << " rate " << c.rate << " for " << c.ticks
       << " ticks, level " << c.level;
  return text.str();
}

void ExpectWithinASecond(const std::optional<double>& minutes,
                         const std::optional<double>& referenceSeconds) {
  ASSERT_EQ(minutes.has_value(), referenceSeconds.has_value());
  if (!minutes) return;
  if (*referenceSeconds == 0) {
    EXPECT_EQ(*minutes, 0);
    return;
  }
  // The reference names the second in which the level is reached.
  EXPECT_GT(*minutes * 60, *referenceSeconds - 1 - 1e-6);
  EXPECT_LE(*minutes * 60, *referenceSeconds + 1e-6);
}

TEST(WakeUp, MatchesTheExactSolutionWithinASecond) {
  const WakeCase cases[] = {
      {kPropofol, kMale40, 10, 720, 1.0},          // an hour, then the usual wake level
      {kPropofol, kFemale70, 6, 1440, 1.5},        // elderly, two hours
      {kPropofol, kMale25Heavy, 12, 360, 0.8},     // half an hour
      {kPropofol, kMale40, 10, 720, 3.0},          // near the plateau: falls at once
      {kPropofol, kMale40, 10, 720, 100.0},        // already below
      {kPropofol, kMale40, 10, 1440, 0.001},       // beyond 24 hours
      {kRemifentanil, kMale40, 0.25, 360, 1.0},    // 30 minutes
      {kRemifentanil, kFemale70, 0.1, 2160, 0.5},  // three hours, elderly
      {kRemifentanil, kMale25Heavy, 0.5, 120, 3.0},
      {kRemifentanil, kMale40, 0.25, 12, 0.6},   // still rising: rises above, then falls
      {kRemifentanil, kMale40, 0.25, 360, 0.0},  // never reaches zero
  };
  for (const WakeCase& c : cases) {
    SCOPED_TRACE(Describe(c));
    const ModelRun run = RunFor(c.drug, c.patient, c.rate, c.ticks);
    const std::vector<Washout> washouts = WashoutsFor(run, c.drug.model, c.patient);
    const auto minutes = WakeUpMinutes(run, washouts, c.level);
    ASSERT_EQ(minutes.size(), run.variants.size());
    for (std::size_t v = 0; v < run.variants.size(); ++v) {
      SCOPED_TRACE("variant " + std::to_string(v));
      ExpectWithinASecond(
          minutes[v],
          ReferenceSecondsToLevel(VariantModelParameters(c.drug.model, kLbmVariants[v], c.patient),
                                  run.variants[v].startState, c.level));
    }
  }
}

// The rising case above must not report the start, nor a later fall than the first.
TEST(WakeUp, EffectSiteStillRisingReachesTheLevelOnItsWayDown) {
  const ModelRun run = RunFor(kRemifentanil, kMale40, 0.25, 12);
  const auto washouts = WashoutsFor(run, DrugModel::Minto, kMale40);
  const double level = run.variants[0].startState[kCe] * 0.99;
  const std::optional<double> minutes =
      washouts[0].MinutesToLevel(run.variants[0].startState, level);
  ASSERT_TRUE(minutes.has_value());
  EXPECT_GT(*minutes, 0.5);
  EXPECT_NEAR(washouts[0].EffectAfter(run.variants[0].startState, *minutes), level, 1e-9);
  EXPECT_GT(washouts[0].EffectAfter(run.variants[0].startState, *minutes / 2), level);
}

TEST(WakeUp, StoppedProjectionFollowsTheExactWashout) {
  for (const TestDrug& drug : {kPropofol, kRemifentanil}) {
    SCOPED_TRACE(drug.name);
    const ModelRun run = RunFor(drug, kFemale70, drug.model == DrugModel::Minto ? 0.2 : 8, 300);
    const auto washouts = WashoutsFor(run, drug.model, kFemale70);
    const auto curves = ProjectModelRun(run, drug.model, kFemale70, 0, drug.factor, 240);
    for (std::size_t v = 0; v < curves.size(); ++v) {
      for (int tick : {0, 11, 59, 239}) {
        const double exact = washouts[v].EffectAfter(run.variants[v].startState, (tick + 1) / 12.0);
        EXPECT_NEAR(curves[v][tick].effect, exact, 1e-9 * exact)
            << "variant " << v << " tick " << tick;
      }
    }
  }
}

// Remifentanil's effect site halves in about four minutes however long it ran (its
// context-sensitive half-time hardly grows).
TEST(Halving, RemifentanilStaysNearFourMinutesWhateverTheRunLength) {
  for (int minutesRun : {30, 60, 120, 180}) {
    SCOPED_TRACE(std::to_string(minutesRun) + " minutes");
    const ModelRun run = RunFor(kRemifentanil, kMale40, 0.25, minutesRun * 12);
    const auto halving = HalvingMinutes(run, WashoutsFor(run, DrugModel::Minto, kMale40));
    ASSERT_TRUE(halving[0].has_value());
    // 249.6 s after 30 minutes up to 259.0 s after three hours in this model
    EXPECT_NEAR(*halving[0] * 60, 255, 6);
  }
}

TEST(Halving, PropofolGrowsWithTheRunAndAnEmptyBodyIsAtHalfAlready) {
  const ModelRun empty;
  const auto none = HalvingMinutes(empty, WashoutsFor(empty, DrugModel::Schnider, kMale40));
  for (const auto& minutes : none) EXPECT_EQ(minutes, std::optional<double>(0.0));

  const ModelRun hour = RunFor(kPropofol, kMale40, 10, 720);
  const ModelRun fourHours = RunFor(kPropofol, kMale40, 10, 4 * 720);
  const auto washouts = WashoutsFor(hour, DrugModel::Schnider, kMale40);
  const auto shortRun = HalvingMinutes(hour, washouts);
  const auto longRun = HalvingMinutes(fourHours, washouts);
  for (std::size_t v = 0; v < shortRun.size(); ++v) {
    ASSERT_TRUE(shortRun[v] && longRun[v]);
    EXPECT_GT(*longRun[v], *shortRun[v]) << "variant " << v;
  }
}

}  // namespace
}  // namespace velmora
