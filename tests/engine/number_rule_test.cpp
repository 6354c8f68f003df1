#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "engine/engine.h"
#include "engine/number_rule.h"
#include "tests/support/mantissa_texts.h"
#include "tests/support/scoped_locale.h"

namespace velmora {
namespace {

const std::string kLongZeros(400, '0');
const long double kInf = std::numeric_limits<long double>::infinity();

// Valgrind runs long double arithmetic in double precision; values that need the extended
// format are checked only where it is real.
bool HasExtendedPrecision() {
  volatile long double one = 1;
  return one + 0x1p-60L != one;
}

#define REQUIRE_EXTENDED_PRECISION() \
  if (!HasExtendedPrecision()) GTEST_SKIP() << "long double is not extended here"

struct ReadCase {
  std::string text;
  int errorPos;
  long double value;  // when accepted; compared exactly, sign of zero included
};

TEST(NumberRule, Acceptance) {
  const ReadCase cases[] = {
      {"70", 0, 70},
      {"  70", 0, 70},
      {"+70", 0, 70},
      {" -1", 0, -1},
      {"-0", 0, -0.0L},
      {".5", 0, 0.5L},
      {"-.5", 0, -0.5L},
      {"0.1", 0, 0.1L},  // extended precision, not the double nearest 0.1
      {"1.8e0", 0, 1.8L},
      {"7e1", 0, 70},
      {"1E+2", 0, 100},
      {"1e-5", 0, 1e-5L},
      {"5.e1", 0, 50},  // the point is not the last character
      {"e5", 0, 0},     // missing digit runs count as 0
      {"-e5", 0, -0.0L},
      {".e5", 0, 0},
      {"1e400", 0, 1e400L},
      {"1e999999999", 0, kInf},
      {"1e99999999999999999999999999", 0, kInf},
      {"-1e99999999999999999999999999", 0, -kInf},
      {"1e-99999999999999999999999999", 0, 0},
      {"000000000000000000000000000001", 0, 1},
      {"123456789012345678901234567890", 0, 123456789012345678901234567890.0L},
      {"0." + kLongZeros + "1e401", 0, 1},
      {"1" + kLongZeros, 0, 1e400L},
      {"1" + kLongZeros + "e-400", 0, 1},
  };
  const bool checkValues = HasExtendedPrecision();
  for (const ReadCase& c : cases) {
    const ParsedNumber parsed = ParseNumber(c.text);
    EXPECT_EQ(parsed.errorPos, 0) << '"' << c.text << '"';
    if (!checkValues) continue;
    EXPECT_EQ(parsed.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(std::signbit(parsed.value), std::signbit(c.value)) << '"' << c.text << '"';
  }
}

// The position is 1-based where reading stopped, the length plus one when the text ran out.
TEST(NumberRule, RejectionPosition) {
  const ReadCase cases[] = {
      {"", 1, 0},      {"   ", 4, 0}, {"-", 2, 0},   {" +", 3, 0},   {"70 ", 3, 0},
      {"\t70", 1, 0},  {"5.", 3, 0},  {".", 2, 0},   {"-.", 3, 0},   {"1,5", 2, 0},
      {"1.2.3", 4, 0}, {"1e", 3, 0},  {"1e+", 4, 0}, {"1e5x", 4, 0}, {"1ex", 3, 0},
      {"abc", 1, 0},   {"++1", 2, 0}, {"+-1", 2, 0}, {"- 1", 2, 0},  {"1 000", 2, 0},
      {"0x10", 2, 0},  {"inf", 1, 0}, {"nan", 1, 0}, {"1e5.", 4, 0}, {"1.5e", 5, 0},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(ParseNumber(c.text).errorPos, c.errorPos) << '"' << c.text << '"';
  }
}

TEST(NumberRule, StoreAsDoubleRange) {
  REQUIRE_EXTENDED_PRECISION();
  // From 2^1024 - 2^970 on, an extended value rounds to infinity as a double.
  const long double overflowBound = std::ldexp(1.0L, 1024) - std::ldexp(1.0L, 970);
  const long double largestStorable = std::nextafter(overflowBound, 0.0L);
  struct Case {
    const char* name;
    long double value;
    double stored;
  };
  const Case storable[] = {
      {"1e308", ParseNumber("1e308").value, 1e308},
      {"largest double", DBL_MAX, DBL_MAX},
      {"just below rounding to infinity", largestStorable, DBL_MAX},
      {"negative just below", -largestStorable, -DBL_MAX},
      {"underflow to zero", 1e-400L, 0},
      {"0.1", 0.1L, 0.1},
  };
  for (const Case& c : storable) EXPECT_EQ(StoreAsDouble(c.value), c.stored) << c.name;

  const Case overflowing[] = {
      {"1.8e308", ParseNumber("1.8e308").value, 0},
      {"rounds to infinity", overflowBound, 0},
      {"-1e400", ParseNumber("-1e400").value, 0},
      {"infinity", kInf, 0},
      {"-infinity", -kInf, 0},
  };
  for (const Case& c : overflowing) {
    EXPECT_THROW(StoreAsDouble(c.value), FloatingPointOverflow) << c.name;
  }
}

TEST(NumberRule, OverflowErrorReadsAsFloatingPointOverflow) {
  try {
    StoreAsDouble(ParseNumber("1e400").value);
    FAIL() << "no error";
  } catch (const FloatingPointOverflow& e) {
    EXPECT_STREQ(e.what(), "Floating point overflow");
  }
}

// A reading says which it is, and throws nothing: each caller decides what a refusal means.
TEST(NumberRule, ReadingSaysWhatTheTextHolds) {
  using Kind = NumberReading::Kind;
  struct Case {
    std::string text;
    Kind kind;
    double value;  // when a number
  };
  const Case cases[] = {
      {"70", Kind::Number, 70},
      {"  .5", Kind::Number, 0.5},
      {"-0", Kind::Number, -0.0},
      {"1e-400", Kind::Number, 0},
      {"1e308", Kind::Number, 1e308},
      {"-1e308", Kind::Number, -1e308},
      {"", Kind::NotANumber, 0},
      {"1,5", Kind::NotANumber, 0},
      {"70 ", Kind::NotANumber, 0},
      {"5.", Kind::NotANumber, 0},
      {"nan", Kind::NotANumber, 0},
      {"1e400", Kind::BeyondDoubleRange, 0},
      {"-1e400", Kind::BeyondDoubleRange, 0},
      {"1.8e308", Kind::BeyondDoubleRange, 0},
      {"1" + kLongZeros, Kind::BeyondDoubleRange, 0},
  };
  for (const Case& c : cases) {
    const NumberReading reading = ReadNumber(c.text);
    EXPECT_EQ(reading.kind, c.kind) << '"' << c.text << '"';
    EXPECT_EQ(reading.number().has_value(), c.kind == Kind::Number) << '"' << c.text << '"';
    if (c.kind != Kind::Number) continue;
    EXPECT_EQ(reading.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(std::signbit(reading.value), std::signbit(c.value)) << '"' << c.text << '"';
  }
}

// The rule's grammar reads each text, and only one with a digit before its exponent is a
// number; the windows and velmora-sim read them through ReadNumber alike.
TEST(NumberRule, ADigitBeforeTheExponentMakesANumber) {
  for (const testing::MantissaText& m : testing::kMantissaTexts) {
    EXPECT_EQ(ParseNumber(m.text).errorPos, 0) << '"' << m.text << '"';
    const NumberReading reading = ReadNumber(m.text);
    EXPECT_EQ(reading.IsNumber(), m.isNumber) << '"' << m.text << '"';
    if (m.isNumber) {
      EXPECT_EQ(reading.value, m.value) << '"' << m.text << '"';
    }
  }
  EXPECT_EQ(ReadNumber("0.e5").number(), 0.0) << "a zero before the point is a digit";
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Runs a test under a locale whose decimal separator is a comma, restoring the locale after.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!german_.active()) GTEST_SKIP() << "no de_DE.UTF-8";
  }

 private:
  testing::ScopedLocale german_{"de_DE.UTF-8"};
};

TEST_F(CommaLocale, PointStaysTheDecimalSeparator) {
  const ParsedNumber point = ParseNumber("1.5e1");
  EXPECT_EQ(point.errorPos, 0);
  EXPECT_EQ(point.value, 15.0L);
  EXPECT_EQ(ParseNumber("1.75").value, ParseNumber("175e-2").value);
  EXPECT_EQ(ParseNumber("1,5").errorPos, 2);
}

}  // namespace
}  // namespace velmora
