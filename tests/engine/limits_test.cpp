/*
 * Checks the limits that guard the engine's input, then runs the engine at those limits. Rates and
 * boluses are graded against a soft and a hard limit for each drug, and patients are accepted or
 * refused with the fields at fault and a reason. The last test joins the two: patients that pass
 * the check are simulated at the drug's hard limits, and their concentrations must stay plausible.
 */
#include "engine/limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/drug_kinetics.h"

namespace velmora {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Limits, RatesAndBolusesAgainstTheDrugLibrary) {
  struct Case {
    Drug drug;
    bool bolus;
    double value;
    LimitVerdict verdict;
  };
  // A value equal to the hard limit is still only AboveSoft: 500 passes as that, 500.001 does not.
  // NaN must come out as AboveHard, though each ordering comparison with it is false, so a bare
  // "value > hard" would miss it.
  const Case cases[] = {
      {Drug::Propofol, false, 0, LimitVerdict::Within},
      {Drug::Propofol, false, 6.5, LimitVerdict::Within},
      {Drug::Propofol, false, 20, LimitVerdict::Within},
      {Drug::Propofol, false, 65, LimitVerdict::AboveSoft},  // 6.5 with a slipped point
      {Drug::Propofol, false, 500, LimitVerdict::AboveSoft},
      {Drug::Propofol, false, 500.001, LimitVerdict::AboveHard},
      {Drug::Propofol, false, 1e15, LimitVerdict::AboveHard},
      {Drug::Remifentanil, false, 0.25, LimitVerdict::Within},
      {Drug::Remifentanil, false, 1.5, LimitVerdict::AboveSoft},
      {Drug::Remifentanil, false, 25, LimitVerdict::AboveHard},
      {Drug::Propofol, true, 2, LimitVerdict::Within},
      {Drug::Propofol, true, 5.01, LimitVerdict::AboveSoft},
      {Drug::Remifentanil, true, 20, LimitVerdict::AboveSoft},
      {Drug::Remifentanil, true, 1e308, LimitVerdict::AboveHard},
      {Drug::Propofol, false, kNaN, LimitVerdict::AboveHard},
      {Drug::Propofol, true, kInf, LimitVerdict::AboveHard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KineticsOf(c.drug).name) + (c.bolus ? " bolus " : " rate ") +
                 std::to_string(c.value));
    const DrugLimits& limits = LimitsOf(c.drug);
    EXPECT_EQ(CheckLimit(c.bolus ? limits.bolusPerKg : limits.rate, c.value), c.verdict);
  }
}

// Models of both drugs, so a patient checked against this list has to suit all four.
const ModelChoice kAllModels[] = {
    ModelChoice(DrugModel::Schnider), ModelChoice(DrugModel::EleveldPropofol),
    ModelChoice(DrugModel::Minto), ModelChoice(DrugModel::EleveldRemifentanil)};

TEST(Limits, PatientsRefusedNameTheFieldsAndWhy) {
  struct Case {
    const char* name;
    PatientRecord patient;
    unsigned fields;         // 0: accepted
    const char* reasonPart;  // in the reason
  };
  // Some refusals come from derived values, not from a field's own range. For 400 kg and 30 cm the
  // James formula gives 1.1 * 400 - 128 * (400 / 30)^2, about -22316 kg, and height and weight are
  // both named. At 110 years V2 is 18.9 - 0.391 * (110 - 53) = -3.387, and all three fields are
  // named.
  const Case cases[] = {
      {"worked male", {40, 1.75, 70, true}, 0, ""},
      {"worked female", {40, 1.65, 60, false}, 0, ""},
      {"age 0", {0, 1.75, 70, true}, 0, ""},
      {"height in centimetres", {40, 165, 70, true}, kHeightField, "metres"},
      {"weight in pounds", {40, 1.75, 600, true}, kWeightField, "kilograms"},
      {"both slips", {40, 175, 600, true}, kHeightField | kWeightField, "metres"},
      {"height 0", {40, 0, 70, true}, kHeightField, ""},
      {"weight NaN", {40, 1.75, kNaN, true}, kWeightField, ""},
      {"age -1", {-1, 1.75, 70, true}, kAgeField, ""},
      {"age infinite", {kInf, 1.75, 70, true}, kAgeField, ""},
      // The case that showed -3.7e13 ten seconds after Start.
      {"0.3 m and 400 kg",
       {40, 0.3, 400, true},
       kHeightField | kWeightField,
       "James lean body mass is -22316 kg"},
      {"Schnider V2 below 0 at 110 years",
       {110, 1.75, 70, true},
       kHeightField | kWeightField | kAgeField,
       "Schnider (James) V2 = -3.387"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PatientRefusal> refusal = CheckPatient(c.patient, kAllModels);
    if (c.fields == 0) {
      // The message is evaluated only when the expectation fails, that is when a refusal exists,
      // so an empty optional is not dereferenced here.
      EXPECT_FALSE(refusal.has_value()) << refusal->reason;
      continue;
    }
    // Must be an ASSERT: the lines below dereference the refusal.
    ASSERT_TRUE(refusal.has_value());
    // The whole mask is compared, so naming a field too many fails as well.
    EXPECT_EQ(refusal->fields, c.fields);
    EXPECT_NE(refusal->reason.find(c.reasonPart), std::string::npos) << refusal->reason;
  }
}

TEST(Limits, FastestRateBoundsEveryVariantOfSanePatients) {
  for (const ModelChoice& model : kAllModels) {
    for (bool male : {true, false}) {
      const PatientRecord p{40, 1.75, 70, male};
      // Three variants for Schnider and Minto and one for each Eleveld model make 8 parameter sets
      // per sex.
      for (std::size_t i = 0; i < VariantCount(model.model); ++i) {
        // Over a step of one second, 5 per minute comes to 5 / 60, about 0.083.
        EXPECT_LT(FastestRatePerMinute(VariantModelParameters(model, i, p)), 5);
      }
    }
  }
}

// Every patient the check lets through, however extreme within the numbers' limits, gives
// finite concentrations of at least 0 at the hard limits of rate and bolus.
TEST(Limits, AcceptedPatientsNeverGiveAbsurdFigures) {
  int accepted = 0;
  for (const ModelChoice& model : kAllModels) {
    // Limits and rate factor belong to the drug, so they must be taken from the one this model
    // describes.
    const Drug drug =
        model.model == DrugModel::Schnider || model.model == DrugModel::EleveldPropofol
            ? Drug::Propofol
            : Drug::Remifentanil;
    for (double height : {0.3, 0.6, 1.0, 1.5, 2.0, 2.5, 3.0}) {
      for (double weight : {1.0, 5.0, 30.0, 100.0, 250.0, 500.0}) {
        for (double age : {0.0, 5.0, 40.0, 90.0, 120.0}) {
          for (bool male : {true, false}) {
            const PatientRecord patient{age, height, weight, male};
            // Only the model about to run is consulted, so a patient refused by another model is
            // still tried here.
            if (CheckPatient(patient, {&model, 1})) continue;
            ++accepted;
            ModelRun run;
            TickInput input;
            input.model = model;
            input.patient = patient;
            input.rate = LimitsOf(drug).rate.hard;
            input.ratePerMinuteFactor = KineticsOf(drug).ratePerMinuteFactor;
            input.bolusPerKg = LimitsOf(drug).bolusPerKg.hard;
            for (int tick = 0; tick < 24; ++tick) {
              const TickConcentrations c = AdvanceModelRun(run, input);
              // The hard-limit bolus acts on the first tick alone; the infusion goes on at its
              // hard limit for all 24 ticks, two minutes.
              input.bolusPerKg = 0;
              for (std::size_t v = 0; v < c.variantCount; ++v) {
                // A NaN effect fails too, since NaN >= 0 is false.
                ASSERT_TRUE(std::isfinite(c.plasma[v]) && c.plasma[v] >= 0 && c.effect[v] >= 0)
                    << VariantTitle(model.model, v) << " age " << age << " height " << height
                    << " weight " << weight << " male " << male << " tick " << tick << ": "
                    << c.plasma[v] << ", " << c.effect[v];
              }
            }
          }
        }
      }
    }
  }
  // Keeps the test from passing emptily if the check refused nearly all of the 4 * 7 * 6 * 5 * 2 =
  // 1680 combinations.
  EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace velmora
