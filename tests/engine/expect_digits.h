// Comparison against published figures that are rounded to a number of significant digits.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::testing {

// Tolerance of half a unit in the last of `digits` significant digits of `expected`.
inline double HalfUnitInLastDigit(double expected, int digits) {
  const double magnitude = std::floor(std::log10(std::fabs(expected)));
  return 0.5 * std::pow(10.0, magnitude - digits + 1) * (1 + 1e-9);
}

}  // namespace velmora::testing

#define EXPECT_DIGITS(actual, expected, digits) \
  EXPECT_NEAR((actual), (expected), ::velmora::testing::HalfUnitInLastDigit((expected), (digits)))
