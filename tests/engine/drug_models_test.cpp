/*
 * Checks the parameters that the Minto and Schnider models give for a patient: the volumes, the
 * rate constants and ke0. Fixed inputs with a known lean body mass pin the formulas themselves;
 * later tests go through VariantModelParameters, where the chosen variant supplies that mass from
 * the patient. The last test takes an age at which a volume vanishes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "tests/engine/expect_digits.h"

namespace velmora {
namespace {

struct ModelCase {
  const char* name;
  ModelParameters actual;
  ModelParameters expected;  // to six significant digits
};

TEST(DrugModels, ReferencePoints) {
  const ModelCase cases[] = {
      {"Minto at 40 y, LBM 55 kg",
       MintoModel(40, 55),
       {5.1, 9.82, 5.42, 0.509804, 0.401961, 0.0149020, 0.208758, 0.0140221, 0.595}},
      {"Schnider at 53 y, 77 kg, 1.77 m, LBM 59 kg",
       SchniderModel(53, 1.77, 77, 59),
       {4.27, 18.9, 238, 0.442623, 0.302108, 0.195785, 0.0682540, 0.00351261, 0.456}},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelParameters& a = c.actual;
    const ModelParameters& e = c.expected;
    // The tolerance follows the size of each figure: six digits of 18.9 allow 0.00005, six of
    // 0.00351261 only 5e-9.
    EXPECT_DIGITS(a.V1, e.V1, 6);
    EXPECT_DIGITS(a.V2, e.V2, 6);
    EXPECT_DIGITS(a.V3, e.V3, 6);
    EXPECT_DIGITS(a.k10, e.k10, 6);
    EXPECT_DIGITS(a.k12, e.k12, 6);
    EXPECT_DIGITS(a.k13, e.k13, 6);
    EXPECT_DIGITS(a.k21, e.k21, 6);
    EXPECT_DIGITS(a.k31, e.k31, 6);
    EXPECT_DIGITS(a.ke0, e.ke0, 6);
  }
}

TEST(DrugModels, WorkedPatientWithJamesLbm) {
  const PatientRecord patient{40, 1.75, 70, true};
  const ModelParameters minto =
      VariantModelParameters(DrugModel::Minto, LbmVariant::James, patient);
  // James gives 1.1 * 70 - 128 * (70 / 175)^2 = 56.52 kg, which is 1.52 above the 55 kg at which
  // V1 is 5.1.
  EXPECT_DIGITS(minto.V1, 5.2094, 5);
  EXPECT_DIGITS(minto.V2, 9.9842, 5);
  EXPECT_DIGITS(minto.k10, 0.50467, 5);

  const ModelParameters schnider =
      VariantModelParameters(DrugModel::Schnider, LbmVariant::James, patient);
  // Only age acts here: 18.9 - 0.391 * (40 - 53) = 23.983.
  EXPECT_DIGITS(schnider.V2, 23.983, 5);
  EXPECT_DIGITS(schnider.k10, 0.39506, 5);
  EXPECT_DIGITS(schnider.k12, 0.37518, 5);
}

// The record always holds the variant asked for last, and the variants differ only where the
// lean body mass enters each model.
TEST(DrugModels, VariantsDifferOnlyWhereLbmActs) {
  const PatientRecord patient{40, 1.75, 70, true};
  for (DrugModel model : {DrugModel::Minto, DrugModel::Schnider}) {
    SCOPED_TRACE(model == DrugModel::Minto ? "Minto" : "Schnider");
    const ModelParameters james = VariantModelParameters(model, LbmVariant::James, patient);
    const ModelParameters other = VariantModelParameters(model, LbmVariant::Janmahasatian, patient);
    const ModelParameters expected =
        model == DrugModel::Minto
            ? MintoModel(40, LbmForVariant(LbmVariant::Janmahasatian, patient))
            : SchniderModel(40, 1.75, 70, LbmForVariant(LbmVariant::Janmahasatian, patient));
    EXPECT_EQ(other.k10, expected.k10);
    EXPECT_EQ(other.V1, expected.V1);
    // Without this difference, the equalities below would also hold if the variant were ignored.
    EXPECT_NE(other.k10, james.k10);
    EXPECT_EQ(other.V3, james.V3);
    EXPECT_EQ(other.k31, james.k31);
    EXPECT_EQ(other.ke0, james.ke0);
    if (model == DrugModel::Schnider) {
      EXPECT_EQ(other.V1, james.V1);
      EXPECT_EQ(other.V2, james.V2);
      EXPECT_EQ(other.k12, james.k12);
      EXPECT_EQ(other.k13, james.k13);
      EXPECT_EQ(other.k21, james.k21);
    } else {
      EXPECT_NE(other.V1, james.V1);
      EXPECT_NE(other.V2, james.V2);
      EXPECT_NE(other.k21, james.k21);
    }
  }
}

// Ages at which a denominator vanishes are not guarded: IEEE arithmetic decides.
TEST(DrugModels, ZeroDenominatorIsNotSpecialCased) {
  // About 101.3 years, where 18.9 - 0.391 * (age - 53) reaches zero. Rounding may leave a tiny V2
  // of either sign; k21 divides by it and becomes huge, hence the fabs below.
  const double ageWithZeroSchniderV2 = 53 + 18.9 / 0.391;
  const ModelParameters p = SchniderModel(ageWithZeroSchniderV2, 1.77, 77, 59);
  EXPECT_NEAR(p.V2, 0.0, 1e-12);
  EXPECT_GT(std::fabs(p.k21), 1e12);
}

}  // namespace
}  // namespace velmora
