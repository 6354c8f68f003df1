// The drug given since Start and when a syringe runs empty, against sums worked by hand: rates
// that change inside ticks, boluses (one before Start), a change of patient and a new syringe.
#include "engine/totals.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/drug_kinetics.h"

namespace velmora {
namespace {

const DrugKinetics& kPropofol = KineticsOf(Drug::Propofol);
const DrugKinetics& kRemifentanil = KineticsOf(Drug::Remifentanil);
const PatientRecord k75Kg{40, 1.80, 75, true};

// Propofol for 75 kg: 6 mg/kg/hr is 0.125 mg/s, 12 mg/kg/hr 0.25 mg/s.
InfusionRecord WorkedCase() {
  InfusionRecord record(kPropofol.defaultModel, kPropofol.ratePerMinuteFactor, k75Kg);
  record.AddBolusAt(-500, 1);  // before Start: at Start, 75 mg
  record.SetRateAt(0, 6);
  record.AddBolusAt(300000, 0.5);  // 37.5 mg
  record.SetRateAt(602500, 12);    // inside the tick from 600 s
  record.AddBolusAt(1500000, 1);   // 75 mg
  record.SetRateAt(1802500, 6);    // inside the tick from 1800 s
  record.SetTicks(720);
  return record;
}

TEST(Totals, DoseSinceStartIsTheSumOfRatesTimesDurationsAndBoluses) {
  struct Case {
    std::int64_t untilMs;
    double doseMg;  // by hand, in mg
  };
  const std::vector<Case> cases = {
      {0, 75},                                 // the bolus given before Start
      {299999, 75 + 299.999 * 0.125},          // a bolus not yet given
      {300000, 75 + 37.5 + 37.5},              // one at that millisecond counts
      {602500, 150 + 302.5 * 0.125},           // the rate changes inside its tick
      {605000, 187.8125 + 2.5 * 0.25},         // the tick's end
      {1200000, 187.8125 + 597.5 * 0.25},      // a new syringe changes nothing given
      {1802500, 187.8125 + 1200 * 0.25 + 75},  // 562.8125
      {3600000, 562.8125 + 1797.5 * 0.125},    // 787.5
      {7200000, 562.8125 + 5397.5 * 0.125},    // past the last tick, at the last rate
  };
  const InfusionRecord record = WorkedCase();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.untilMs);
    const DoseGiven given = DoseSinceStart(record, c.untilMs);
    EXPECT_NEAR(given.dose, c.doseMg, 1e-9);
    EXPECT_NEAR(given.perKg, c.doseMg / 75, 1e-12);
    EXPECT_NEAR(VolumeMl(given.dose, 10), c.doseMg / 10, 1e-10);
  }
  EXPECT_NEAR(DoseSinceStart(record, 3600000).dose, 787.5, 1e-9);
}

TEST(Totals, EachPieceAtItsOwnWeightAndRateUnit) {
  // 3.6 mg/kg/hr is 0.001 mg/kg/s; the patient weighs 80 kg from tick 20 (100 s) on.
  InfusionRecord propofol(kPropofol.defaultModel, kPropofol.ratePerMinuteFactor,
                          {40, 1.75, 70, true});
  propofol.SetRateAt(0, 3.6);
  propofol.SetPatient(20, {40, 1.75, 80, true});
  propofol.AddBolusAt(102500, 1);
  // 0.6 mcg/kg/min is 0.01 mcg/kg/s, stopped at 62.517 s with a bolus at that millisecond.
  InfusionRecord remifentanil(kRemifentanil.defaultModel, kRemifentanil.ratePerMinuteFactor,
                              {40, 1.75, 70, true});
  remifentanil.SetRateAt(0, 0.6);
  remifentanil.SetRateAt(62517, 0);
  remifentanil.AddBolusAt(62517, 0.5);
  struct Case {
    const char* name;
    const InfusionRecord* record;
    std::int64_t fromMs, untilMs;
    double perKg, dose;
  };
  const std::vector<Case> cases = {
      {"before the change of patient", &propofol, 0, 100000, 0.1, 7},
      {"after it", &propofol, 0, 200000, 0.2 + 1, 7 + 8 + 80},
      {"from a later time", &propofol, 150000, 200000, 0.05, 4},
      {"an empty time span", &propofol, 200000, 100000, 0, 0},
      {"a rate per minute", &remifentanil, 0, 120000, 0.62517 + 0.5, (0.62517 + 0.5) * 70},
      {"a record of nothing", nullptr, 0, 100000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DoseGiven given =
        DoseBetween(c.record ? *c.record : InfusionRecord(), c.fromMs, c.untilMs);
    EXPECT_NEAR(given.perKg, c.perKg, 1e-12);
    EXPECT_NEAR(given.dose, c.dose, 1e-10);
  }
}

TEST(Totals, SyringeRunsEmptyAtTheRatesRecordedThenTheLastOne) {
  InfusionRecord stopped(kPropofol.defaultModel, kPropofol.ratePerMinuteFactor, k75Kg);
  stopped.SetRateAt(0, 6);
  stopped.SetRateAt(60000, 0);
  InfusionRecord late(kPropofol.defaultModel, kPropofol.ratePerMinuteFactor, k75Kg);
  late.SetRateAt(60000, 12);
  const InfusionRecord worked = WorkedCase();
  struct Case {
    const char* name;
    const InfusionRecord* record;
    std::int64_t putInMs;
    double volumeMl;
    std::optional<double> emptyMs;  // by hand, at 10 mg/ml
  };
  const std::vector<Case> cases = {
      // 500 mg: 412.1875 mg by 1500 s, the bolus then leaves 12.8125 mg for 51.25 s at 0.25 mg/s.
      {"the first syringe", &worked, 0, 50, 1551250},
      // 500 mg: 75 mg to 1500 s, the bolus, 75.625 mg to 1802.5 s, 274.375 mg at 0.125 mg/s.
      {"a new syringe", &worked, 1200000, 50, 1802500 + 2195000},
      {"emptied inside the tick of a change", &worked, 0, 20, 602500 + 48750},
      {"emptied by a bolus", &worked, 1400000, 5, 1500000},
      {"an empty syringe", &worked, 1200000, 0, 1200000},
      {"no rate before the first", &late, 0, 5, 60000 + 200000},
      {"never, at a rate of 0", &stopped, 0, 50, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> empty = SyringeEmptyMs(*c.record, c.putInMs, c.volumeMl, 10);
    ASSERT_EQ(empty.has_value(), c.emptyMs.has_value());
    if (empty) {
      EXPECT_NEAR(*empty, *c.emptyMs, 1e-6);
    }
  }
  // What the new syringe gave until then is the whole of it.
  const double empty = *SyringeEmptyMs(worked, 1200000, 50, 10);
  EXPECT_NEAR(VolumeMl(DoseBetween(worked, 1200000, static_cast<std::int64_t>(empty)).dose, 10), 50,
              1e-9);
}

}  // namespace
}  // namespace velmora
