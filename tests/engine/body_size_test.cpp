/*
 * Checks the James, Hume and Janmahasatian lean body mass equations and the body mass index
 * against fixed results, then LbmForVariant against the equations called directly. Both steps
 * share one table of patients. The other tests build their own inputs: one changes the sex alone,
 * one follows James past its peak into negative values.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/engine/expect_digits.h"

namespace velmora {
namespace {

// The patient is given as age, height in metres, weight in kg, sex; the equations take sex first
// and age last.
struct BodyCase {
  const char* name;
  PatientRecord patient;
  double james, hume, janmahasatian, bmi;  // to three decimals
};

// First row: BMI is 70 / 1.75^2 = 22.857, and James, with height in cm, is 1.1 x 70 - 128 x (70 /
// 175)^2 = 56.520.
const BodyCase kBodyCases[] = {
    {"male 40 y 1.75 m 70 kg", {40, 1.75, 70, true}, 56.520, 55.958, 55.857, 22.857},
    {"female 40 y 1.65 m 60 kg", {40, 1.65, 60, false}, 44.630, 44.669, 39.287, 22.039},
};

TEST(BodySize, WorkedPatients) {
  for (const BodyCase& c : kBodyCases) {
    SCOPED_TRACE(c.name);
    const PatientRecord& p = c.patient;
    EXPECT_NEAR(LbmJames(p.isMale, p.heightMetres, p.weightKg, p.ageYears), c.james, 0.0005);
    EXPECT_NEAR(LbmHume(p.isMale, p.heightMetres, p.weightKg, p.ageYears), c.hume, 0.0005);
    EXPECT_NEAR(LbmJanmahasatian(p.isMale, p.heightMetres, p.weightKg, p.ageYears), c.janmahasatian,
                0.0005);
    EXPECT_NEAR(BodyMassIndex(p.heightMetres, p.weightKg), c.bmi, 0.0005);
  }
}

TEST(BodySize, VariantPicksItsEquationAndIgnoresAge) {
  for (const BodyCase& c : kBodyCases) {
    SCOPED_TRACE(c.name);
    PatientRecord p = c.patient;
    const double james = LbmForVariant(LbmVariant::James, p);
    const double hume = LbmForVariant(LbmVariant::Hume, p);
    const double janmahasatian = LbmForVariant(LbmVariant::Janmahasatian, p);
    EXPECT_DOUBLE_EQ(james, LbmJames(p.isMale, p.heightMetres, p.weightKg, p.ageYears));
    EXPECT_DOUBLE_EQ(hume, LbmHume(p.isMale, p.heightMetres, p.weightKg, p.ageYears));
    EXPECT_DOUBLE_EQ(janmahasatian,
                     LbmJanmahasatian(p.isMale, p.heightMetres, p.weightKg, p.ageYears));
    // p is a copy, so the table keeps its age of 40. The comparisons below are exact: even a
    // last-bit influence of age fails.
    p.ageYears = 0;
    EXPECT_EQ(LbmForVariant(LbmVariant::James, p), james);
    EXPECT_EQ(LbmForVariant(LbmVariant::Hume, p), hume);
    EXPECT_EQ(LbmForVariant(LbmVariant::Janmahasatian, p), janmahasatian);
  }
}

TEST(BodySize, GenderChangesEveryEquation) {
  const PatientRecord male{40, 1.75, 70, true};
  PatientRecord female = male;
  female.isMale = false;
  for (LbmVariant v : kLbmVariants) {
    EXPECT_NE(LbmForVariant(v, male), LbmForVariant(v, female)) << static_cast<int>(v);
  }
}

// James has no plausibility limit: the value peaks and then falls below zero as BMI grows.
TEST(BodySize, JamesIsUnclampedAtExtremeBmi) {
  // At 1 m the weight in kg equals the BMI, so the limits below are passed as weights.
  const double heightMetres = 1.0;
  struct Limit {
    bool isMale;
    double peakBmi, zeroBmi;
  };
  // For a male at 1 m James is 1.1 w - 0.0128 w^2, which peaks at 1.1 / 0.0256 = 42.96875 and is
  // zero again at twice that.
  for (const Limit& l :
       {Limit{true, 42.96875, 85.9375}, Limit{false, 36.148648648648650, 72.297297297297300}}) {
    SCOPED_TRACE(l.isMale ? "male" : "female");
    const double atPeak = LbmJames(l.isMale, heightMetres, l.peakBmi, 40);
    EXPECT_GT(atPeak, LbmJames(l.isMale, heightMetres, l.peakBmi - 1, 40));
    EXPECT_GT(atPeak, LbmJames(l.isMale, heightMetres, l.peakBmi + 1, 40));
    EXPECT_NEAR(LbmJames(l.isMale, heightMetres, l.zeroBmi, 40), 0.0, 1e-9);
    EXPECT_LT(LbmJames(l.isMale, heightMetres, l.zeroBmi + 1, 40), 0.0);
  }
}

}  // namespace
}  // namespace velmora
