// The one table of drug facts that the programs, velmora-sim and the other tests read.
#include <gtest/gtest.h>

#include <string>

#include "engine/drug_kinetics.h"

namespace velmora {
namespace {

TEST(DrugKinetics, EachDrugsModelAndUnits) {
  struct Row {
    Drug drug;
    const char* name;
    DrugModel model;
    const char* modelName;
    DrugModel other;
    const char* rateUnit;
    const char* concentrationUnit;
    const char* doseUnit;
  };
  const Row rows[] = {
      {Drug::Propofol, "propofol", DrugModel::Schnider, "Schnider", DrugModel::EleveldPropofol,
       "mg/kg/hr", "mcg/ml", "mg"},
      {Drug::Remifentanil, "remifentanil", DrugModel::Minto, "Minto",
       DrugModel::EleveldRemifentanil, "mcg/kg/min", "ng/ml", "mcg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const DrugKinetics& kinetics = KineticsOf(row.drug);
    EXPECT_EQ(kinetics.drug, row.drug);
    EXPECT_EQ(kinetics.name, row.name);
    EXPECT_EQ(kinetics.defaultModel, row.model);
    EXPECT_EQ(DescribeModel(kinetics.defaultModel).name, row.modelName);
    EXPECT_TRUE(TakesLbmVariant(kinetics.defaultModel));
    ASSERT_EQ(kinetics.otherModels.size(), 1u);
    EXPECT_EQ(kinetics.otherModels[0], row.other);
    EXPECT_EQ(DescribeModel(row.other).name, "Eleveld");
    EXPECT_FALSE(TakesLbmVariant(row.other));
    EXPECT_EQ(kinetics.rateUnit, row.rateUnit);
    EXPECT_EQ(kinetics.concentrationUnit, row.concentrationUnit);
    EXPECT_EQ(kinetics.doseUnit, row.doseUnit);
    EXPECT_EQ(FindDrugKinetics(row.name), &kinetics);
  }
  EXPECT_EQ(FindDrugKinetics("Propofol"), nullptr);
  EXPECT_EQ(FindDrugKinetics(""), nullptr);
}

// The factor turns the rate unit into drug mass per kilogram per minute.
// Whether a model takes a lean-body-mass variant is how many variants its run has.
TEST(DrugKinetics, DescriptionsAgreeWithTheEngine) {
  for (const ModelDescription& description : kModelDescriptions) {
    SCOPED_TRACE(std::string(description.name));
    EXPECT_EQ(&DescribeModel(description.model), &description);
    EXPECT_EQ(VariantCount(description.model), description.takesLbmVariant ? 3u : 1u);
  }
}

TEST(DrugKinetics, RateFactorConvertsToPerMinute) {
  // 6 mg/kg/hr is 0.1 mg/kg/min; 0.25 mcg/kg/min stays as it is.
  EXPECT_DOUBLE_EQ(6 * KineticsOf(Drug::Propofol).ratePerMinuteFactor, 0.1);
  EXPECT_DOUBLE_EQ(0.25 * KineticsOf(Drug::Remifentanil).ratePerMinuteFactor, 0.25);
}

}  // namespace
}  // namespace velmora
