// Number texts: rounding is half away from zero on the exact value of the double, so a tie in
// decimal that is not a tie in binary (2.675 is 2.67499999...) rounds down, and a true binary
// tie (0.125) rounds up. The fixed or scientific choice is made on the rounded value.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "platform/formats.h"
#include "tests/support/scoped_locale.h"

namespace velmora {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct NumberCase {
  double value;
  const char* expected;
};

TEST(FormatShortGeneral, FourSignificantDigits) {
  const NumberCase cases[] = {
      {77 - 128 * (70.0 / 175) * (70.0 / 175), "56.52"},  // James LBM, 1.75 m 70 kg male
      {70 / (1.75 * 1.75), "22.86"},                      // BMI of the same patient
      {70 / (1.7 * 1.7), "24.22"},
      {55.298, "55.3"},
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-12.5, "-12.5"},
      {0.5, "0.5"},
      {9999.4, "9999"},
      {9999.6, "1E04"},  // rounds to five integer digits
      {12345, "1.235E04"},
      {123456, "1.235E05"},
      {-123456, "-1.235E05"},
      {1e20, "1E20"},
      {0.00001, "0.00001"},
      {0.0000099999, "0.00001"},  // rounds up to the fixed range
      {0.000001, "1E-06"},
      {-0.00000123456, "-1.235E-06"},
      {1.23456e-100, "1.235E-100"},
      {std::numeric_limits<double>::max(), "1.798E308"},
      {std::numeric_limits<double>::denorm_min(), "4.941E-324"},
      {kInf, "INF"},
      {-kInf, "-INF"},
      {kNaN, "NAN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatShortGeneral(c.value).toStdString(), c.expected) << "value " << c.value;
}

TEST(FormatShortest, FifteenSignificantDigitsNoExponentPadding) {
  const NumberCase cases[] = {
      {1.7, "1.7"},
      {70, "70"},
      {0.1 + 0.2, "0.3"},
      {0.5, "0.5"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345, "123456789012345"},
      {1234567890123456, "1.23456789012346E15"},
      {1e15, "1E15"},
      {999999999999999.9, "1E15"},
      {1e20, "1E20"},
      {1e-6, "1E-6"},
      {1e-5, "0.00001"},
      {-40, "-40"},
      {-0.0, "0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatShortest(c.value).toStdString(), c.expected) << "value " << c.value;
}

TEST(FormatGeneral, RoundsHalfAwayFromZeroOnTheExactBinaryValue) {
  struct Case {
    double value;
    int digits;
    const char* expected;
  };
  const Case cases[] = {
      {0.125, 2, "0.13"},                       // exact tie: away from zero
      {-0.125, 2, "-0.13"},                     // symmetric
      {2.675, 3, "2.67"},                       // 2.67499999... in binary
      {1.005, 3, "1"},                          // 1.00499999...
      {0.375, 2, "0.38"},   {999.5, 3, "1E3"},  // rounds to four integer digits
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatGeneral(c.value, c.digits, 0).toStdString(), c.expected)
        << "value " << c.value << " digits " << c.digits;
  EXPECT_EQ(FormatGeneral(999.5, 3, 2).toStdString(), "1E03");
  EXPECT_EQ(FormatGeneral(1e5, 3, 4).toStdString(), "1E0005");
  EXPECT_EQ(FormatGeneral(1e-7, 3, 1).toStdString(), "1E-7");
}

// Precision 6 and 2 digits: one rounding, at six significant digits or at two decimals,
// whichever keeps fewer; past six integer digits the general form with the same precision and
// an exponent of at least 2 digits.
TEST(FormatFixed2, SixSignificantDigitsShownWithTwoDecimals) {
  const NumberCase cases[] = {
      {0.0, "0.00"},
      {-0.0, "0.00"},
      {-0.001, "0.00"},  // no "-0.00"
      {-0.004999, "0.00"},
      {-0.005, "-0.01"},
      {1.76, "1.76"},
      {0.4, "0.40"},
      {0.395, "0.40"},  // 0.39500000000000001776...
      {1.755, "1.75"},  // 1.75499999999999989...
      {0.125, "0.13"},
      {2.675, "2.67"},
      {0.005, "0.01"},
      {0.0049, "0.00"},
      {1e-300, "0.00"},
      {-1.5, "-1.50"},
      {9.999, "10.00"},
      {1234.5678, "1234.57"},   // both limits fall on the same digit
      {12345.678, "12345.70"},  // six significant digits: 12345.7
      {-12345.678, "-12345.70"},
      {123456.78, "123457.00"},
      {999999.494, "999999.00"},
      {999999.994, "1E06"},  // six significant digits round up to seven integer digits
      {999999.5, "1E06"},
      {1e6, "1E06"},
      {1234567.891, "1.23457E06"},
      {-1234567.891, "-1.23457E06"},
      {1.5e300, "1.5E300"},
      {kInf, "INF"},
      {-kInf, "-INF"},
      {kNaN, "NAN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFixed2(c.value).toStdString(), c.expected) << "value " << c.value;
}

using testing::ScopedLocale;

TEST(LocaleTest, NumbersKeepThePointUnderACommaLocale) {
  ScopedLocale german("de_DE.UTF-8", {LC_NUMERIC});
  if (!german.active()) GTEST_SKIP() << "de_DE.UTF-8 not installed";
  EXPECT_EQ(FormatShortGeneral(70 / (1.75 * 1.75)).toStdString(), "22.86");
  EXPECT_EQ(FormatShortest(1.7).toStdString(), "1.7");
  EXPECT_EQ(FormatFixed2(1.76).toStdString(), "1.76");
  EXPECT_EQ(FormatShortGeneral(123456).toStdString(), "1.235E05");
}

TEST(ToDays, CountsFromTheLastDayOf1899) {
  // The tests run with TZ=UTC, so local time and UTC agree here.
  EXPECT_DOUBLE_EQ(ToDays(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
  EXPECT_DOUBLE_EQ(ToDays(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
  EXPECT_DOUBLE_EQ(ToDays(QDateTime(QDate(2026, 12, 16), QTime(18, 0))), 46372.75);
  EXPECT_DOUBLE_EQ(ToDays(QDateTime(QDate(1899, 12, 29), QTime(0, 0))), -1.0);
}

TEST(LocaleTest, LongTimeIn24HourLocale) {
  ScopedLocale c("C.UTF-8", {LC_TIME});
  ASSERT_TRUE(c.active());
  struct Case {
    double days;
    const char* expected;
  };
  const Case cases[] = {
      {0.0, "00:00:00"},
      {0.5, "12:00:00"},
      {5.0 / 86400, "00:00:05"},
      {46372.75, "18:00:00"},
      {(14 * 3600 + 5 * 60 + 30) / 86400.0, "14:05:30"},
      {0.999999, "23:59:59"},                 // 86399.9136 s: seconds are truncated
      {1.0 - 0.0001 / 86400000, "00:00:00"},  // rounds to the next midnight
      {-0.25, "06:00:00"},                    // the sign of a day count is ignored
      {1.25, "06:00:00"},                     // elapsed time past 24 hours starts from zero
  };
  for (const auto& c : cases)
    EXPECT_EQ(LongTimeText(c.days).toStdString(), c.expected) << "days " << c.days;
}

TEST(LocaleTest, LongTimeIn12HourLocale) {
  ScopedLocale american("en_US.UTF-8", {LC_TIME});
  if (!american.active()) GTEST_SKIP() << "en_US.UTF-8 not installed";
  EXPECT_EQ(LongTimeText((14 * 3600 + 5 * 60 + 30) / 86400.0).toStdString(), "02:05:30 PM");
  EXPECT_EQ(LongTimeText(5.0 / 86400).toStdString(), "12:00:05 AM");
  EXPECT_EQ(LongTimeText(0.5).toStdString(), "12:00:00 PM");
}

TEST(LocaleTest, ShortDateFollowsTheLocale) {
  const double day = 46372.75;  // 2026-12-16, 18:00
  ScopedLocale c("C.UTF-8", {LC_TIME});
  ASSERT_TRUE(c.active());
  EXPECT_EQ(ShortDateText(day).toStdString(), "12/16/26");
  EXPECT_EQ(ShortDateText(2.0).toStdString(), "01/01/00");
  ScopedLocale american("en_US.UTF-8", {LC_TIME});
  if (!american.active()) GTEST_SKIP() << "en_US.UTF-8 not installed";
  EXPECT_EQ(ShortDateText(day).toStdString(), "12/16/2026");
}

}  // namespace
}  // namespace velmora
