// Rates typed in ml/h and boluses in ml, converted at the syringe's concentration; the number
// part follows the number rule, and what does not read is a value that says why.
#include "engine/typed_entry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velmora {
namespace {

const DrugKinetics& kPropofol = KineticsOf(Drug::Propofol);
const DrugKinetics& kRemifentanil = KineticsOf(Drug::Remifentanil);
// NaN compares false with every number, so a check written as "refuse if <= 0" would let it
// through; the rows that use it hold that it is refused like a missing value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The number as typed and the converted value are held separately, because an entry reports both:
// 42 ml/h stays 42 beside the 6 mg/kg/hr it amounts to.
struct Good {
  const char* text;
  const DrugKinetics* drug;
  double concentrationPerMl;
  double weightKg;
  double typed;
  TypedUnit unit;
  std::string unitText;
  double value;
};

TEST(TypedEntry, RatesReadInTheDrugsUnitOrInMlPerHour) {
  // Worked for propofol: 42 ml/h at 10 mg/ml is 420 mg/h, and over 70 kg that is 6 mg/kg/hr.
  // Remifentanil is dosed per minute: 21 ml/h at 50 mcg/ml is 1050 mcg/h, over 70 kg 15 mcg/kg/h,
  // and divided by 60 it is 0.25. Blanks before the number, and any number of them or none before
  // the unit, change nothing.
  const std::vector<Good> cases = {
      {"42 ml/h", &kPropofol, 10, 70, 42, TypedUnit::MlPerHour, "ml/h", 6},
      {"21 ml/h", &kRemifentanil, 50, 70, 21, TypedUnit::MlPerHour, "ml/h", 0.25},
      {"42ml/h", &kPropofol, 10, 70, 42, TypedUnit::MlPerHour, "ml/h", 6},
      {"42   ml/h", &kPropofol, 10, 70, 42, TypedUnit::MlPerHour, "ml/h", 6},
      {" 42 ml/h", &kPropofol, 10, 70, 42, TypedUnit::MlPerHour, "ml/h", 6},
      {"21 ml/h", &kPropofol, 20, 70, 21, TypedUnit::MlPerHour, "ml/h", 6},
      {"4.2e1 ml/h", &kPropofol, 10, 70, 42, TypedUnit::MlPerHour, "ml/h", 6},
      {"0 ml/h", &kPropofol, 10, 70, 0, TypedUnit::MlPerHour, "ml/h", 0},
      {"6", &kPropofol, 10, 70, 6, TypedUnit::DrugUnit, "mg/kg/hr", 6},
      {"0.25", &kRemifentanil, 50, 70, 0.25, TypedUnit::DrugUnit, "mcg/kg/min", 0.25},
      // A number in the drug's own unit needs no syringe and no weight.
      {"6", &kPropofol, 0, 0, 6, TypedUnit::DrugUnit, "mg/kg/hr", 6},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.text);
    const TypedEntryReading reading =
        ReadTypedRate(c.text, c.concentrationPerMl, c.weightKg, *c.drug);
    // Stops this test if there is no entry, since the lines below dereference it.
    ASSERT_TRUE(reading.entry) << static_cast<int>(reading.error);
    EXPECT_EQ(reading.error, TypedEntryError::None);
    EXPECT_EQ(reading.entry->typed, c.typed);
    EXPECT_EQ(reading.entry->unit, c.unit);
    EXPECT_EQ(reading.entry->unitText, c.unitText);
    // Exact equality on doubles: a conversion that multiplies and divides in another order may
    // miss 6 or 0.25 by the last bit and fail.
    EXPECT_EQ(reading.entry->value, c.value);
  }
}

TEST(TypedEntry, BolusesReadInTheDoseUnitOrInMl) {
  // A bolus is a whole dose, not one per kilogram, so 5 ml at 10 mg/ml is 50 mg whatever the
  // weight; the weight column is 0 and is not passed on. A bare number is already in mg or mcg and
  // reads even at a concentration of 0.
  const std::vector<Good> cases = {
      {"5 ml", &kPropofol, 10, 0, 5, TypedUnit::Ml, "ml", 50},
      {"5ml", &kPropofol, 20, 0, 5, TypedUnit::Ml, "ml", 100},
      {"0.8 ml", &kRemifentanil, 50, 0, 0.8, TypedUnit::Ml, "ml", 40},
      {"140", &kPropofol, 10, 0, 140, TypedUnit::DrugUnit, "mg", 140},
      {"40", &kRemifentanil, 0, 0, 40, TypedUnit::DrugUnit, "mcg", 40},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.text);
    const TypedEntryReading reading = ReadTypedBolus(c.text, c.concentrationPerMl, *c.drug);
    ASSERT_TRUE(reading.entry) << static_cast<int>(reading.error);
    EXPECT_EQ(reading.entry->typed, c.typed);
    EXPECT_EQ(reading.entry->unit, c.unit);
    EXPECT_EQ(reading.entry->unitText, c.unitText);
    EXPECT_EQ(reading.entry->value, c.value);
  }
}

// Positions count from 1, and errors other than NotANumber expect 0.
struct Bad {
  const char* text;
  bool bolus;
  double concentrationPerMl;
  double weightKg;
  TypedEntryError error;
  int errorPos;  // where the number rule stopped, for NotANumber
};

TEST(TypedEntry, TextsThatDoNotReadSayWhy) {
  using E = TypedEntryError;
  // A unit counts only when it matches exactly at the end of the text. Otherwise the number rule
  // meets the whole text and stops at the first character it cannot take: in "42 ml/hr" that is
  // the blank, position 3. The drug's own unit is refused when spelled out, as a bare number
  // already implies it. Range is checked after conversion too: 1e308 * 20 / 0.5 is 4e309, beyond
  // the largest double of about 1.8e308.
  const std::vector<Bad> cases = {
      {"", false, 10, 70, E::NotANumber, 1},
      {"ml/h", false, 10, 70, E::NotANumber, 1},
      {"  ml/h", false, 10, 70, E::NotANumber, 3},
      {"42 ml/h ", false, 10, 70, E::NotANumber, 3},  // a blank after the unit
      {"42 ml/hr", false, 10, 70, E::NotANumber, 3},
      {"42 ML/H", false, 10, 70, E::NotANumber, 3},
      {"42 mlh", false, 10, 70, E::NotANumber, 3},
      {"42 ml", false, 10, 70, E::NotANumber, 3},  // a volume is no rate
      {"4,2 ml/h", false, 10, 70, E::NotANumber, 2},
      {"4 2 ml/h", false, 10, 70, E::NotANumber, 2},
      {"6 mg/kg/hr", false, 10, 70, E::NotANumber, 2},
      {"5 ml/h", true, 10, 70, E::NotANumber, 2},  // nor a rate a bolus
      {"ml", true, 10, 70, E::NotANumber, 1},
      // No digit before the exponent: the rule alone reads 0, a value nobody typed.
      {"e5", false, 10, 70, E::NotANumber, 1},
      {"e5 ml/h", false, 10, 70, E::NotANumber, 1},
      {"-.e5 ml", true, 10, 70, E::NotANumber, 1},
      {"1e999 ml/h", false, 10, 70, E::BeyondRange, 0},
      {"1e999", false, 10, 70, E::BeyondRange, 0},
      {"1e308 ml/h", false, 20, 0.5, E::BeyondRange, 0},  // the converted rate
      {"1e308 ml", true, 20, 70, E::BeyondRange, 0},
      {"42 ml/h", false, 0, 70, E::NoConcentration, 0},
      {"42 ml/h", false, -10, 70, E::NoConcentration, 0},
      {"42 ml/h", false, kNaN, 70, E::NoConcentration, 0},
      {"5 ml", true, 0, 70, E::NoConcentration, 0},
      {"42 ml/h", false, 10, 0, E::NoWeight, 0},
      {"42 ml/h", false, 10, kNaN, E::NoWeight, 0},
      // The text is read before the syringe is asked for.
      {"x ml/h", false, 0, 0, E::NotANumber, 1},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.bolus ? " (bolus)" : " (rate)"));
    // All rows use propofol, and the weight reaches the rate reader alone, so it has no part in
    // the bolus rows.
    const TypedEntryReading reading =
        c.bolus ? ReadTypedBolus(c.text, c.concentrationPerMl, kPropofol)
                : ReadTypedRate(c.text, c.concentrationPerMl, c.weightKg, kPropofol);
    // A refused text must leave no entry behind, so that a caller cannot pick up a half-converted
    // value along with the error.
    EXPECT_FALSE(reading.entry);
    EXPECT_EQ(reading.error, c.error);
    EXPECT_EQ(reading.errorPos, c.errorPos);
  }
}

}  // namespace
}  // namespace velmora
