/*
 * Exercises the fixed-step integrator RungeKuttaSystem with small derivative functions whose
 * answers are known in closed form. The tests call it through one helper that hands it a table
 * prefilled with a marker value and returns that table with the result code, so they can see which
 * rows were written as well as what they hold. Element 0 of a row is time and the unknowns start
 * at element 1. The cases cover row selection, accuracy, stepping backward, rejected arguments and
 * the error texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace velmora {
namespace {

// No integration here produces this value, so a cell that still holds it was not written.
constexpr double kSentinel = -777;

std::vector<StateVector> SentinelTable(int rows) {
  return std::vector<StateVector>(
      rows, StateVector{kSentinel, kSentinel, kSentinel, kSentinel, kSentinel});
}

void ZeroDerivative(const StateVector&, StateVector& out) {
  out[1] = out[2] = out[3] = out[4] = 0;
}
// Sets element 1 alone, so it suits runs of one equation.
void UnitSlope(const StateVector&, StateVector& out) {
  out[1] = 1;
}
void Growth(const StateVector& in, StateVector& out) {
  out[1] = in[1];
}

struct Integration {
  std::vector<StateVector> rows;
  // Differs from every code the tests expect, so an unassigned result cannot pass for success.
  std::uint8_t code = 0xEE;
};

// The integrator gets a bare pointer and cannot see the table's size: for a run that succeeds,
// tableRows must be at least results + 1, because row 0 holds the start. Rows beyond that keep the
// sentinel and reveal an overrun.
Integration Integrate(int equations, const StateVector& initial, const DerivativeFunction& f,
                      double lower, double upper, int results, int intervals, int tableRows) {
  Integration run{SentinelTable(tableRows)};
  run.code = static_cast<std::uint8_t>(
      RungeKuttaSystem(equations, initial, f, lower, upper, results, intervals, run.rows.data()));
  return run;
}

// With a step of 1 and a slope of 1, both the time and the value of a row are its step number.
TEST(RungeKutta, RowSelection) {
  struct Case {
    int intervals, results;
    std::vector<int> steps;
  };
  // Row r holds step r * intervals / results, rounded up. With 7 intervals and 3 results, 2.33,
  // 4.67 and 7 give steps 3, 5 and 7.
  const Case cases[] = {
      {5, 5, {0, 1, 2, 3, 4, 5}}, {10, 5, {0, 2, 4, 6, 8, 10}},
      {7, 3, {0, 3, 5, 7}},       {12, 5, {0, 3, 5, 8, 10, 12}},
      {6, 4, {0, 2, 3, 5, 6}},    {1, 1, {0, 1}},
      {100, 1, {0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.intervals) + " intervals, " + std::to_string(c.results) +
                 " results");
    const int tableRows = c.results + 3;
    const Integration run =
        Integrate(1, StateVector{}, UnitSlope, 0, c.intervals, c.results, c.intervals, tableRows);
    ASSERT_EQ(run.code, 0);
    for (int term = 0; term <= c.results; ++term) {
      EXPECT_EQ(run.rows[term][0], c.steps[term]) << "row " << term;
      EXPECT_EQ(run.rows[term][1], c.steps[term]) << "row " << term;
    }
    for (int row = c.results + 1; row < tableRows; ++row) {
      EXPECT_EQ(run.rows[row][0], kSentinel) << "row " << row << " is beyond numResults";
    }
  }
}

// The model run's shape: 1/12 minute in five steps, every row returned.
TEST(RungeKutta, TickShapeReturnsEveryStep) {
  // Time starts from element 0 of the initial state, here 2.5, and not from the lower bound; the
  // bounds supply only the length of the range.
  const StateVector initial{2.5, 1, 2, 3, 4};
  const Integration run = Integrate(4, initial, ZeroDerivative, 0, 1.0 / 12, 5, 5, 13);
  ASSERT_EQ(run.code, 0);
  const double h = (1.0 / 12 - 0) / 5;
  // Summed step by step because the comparison is exact: row * h can differ from the running sum
  // in the last bit.
  double t = initial[0];
  for (int row = 0; row <= 5; ++row) {
    EXPECT_EQ(run.rows[row][0], t) << "row " << row;
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(run.rows[row][i], initial[i]) << "row " << row;
    t += h;
  }
}

TEST(RungeKutta, OneStepOfExponentialGrowth) {
  std::vector<StateVector> seen;
  const DerivativeFunction recordGrowth = [&seen](const StateVector& in, StateVector& out) {
    seen.push_back(in);
    out[1] = in[1];
  };
  const Integration run = Integrate(1, StateVector{0, 1}, recordGrowth, 0, 0.1, 1, 1, 2);
  ASSERT_EQ(run.code, 0);
  // The increments are 0.1, 0.105, 0.10525 and 0.110525; weighted 1, 2, 2, 1 they sum to 0.631025,
  // and a sixth of that is added to 1. This is the method's own result, not e^0.1, which differs
  // from the eighth decimal on.
  EXPECT_NEAR(run.rows[1][1], 1.1051708333333333, 1e-15);
  EXPECT_DOUBLE_EQ(run.rows[1][0], 0.1);
  // The stages see t, t + h/2, t + h/2, t + h with y, y + k1/2, y + k2/2, y + k3.
  const double times[] = {0, 0.05, 0.05, 0.1};
  const double values[] = {1, 1.05, 1.0525, 1.10525};
  ASSERT_EQ(seen.size(), 4u);
  for (int stage = 0; stage < 4; ++stage) {
    EXPECT_DOUBLE_EQ(seen[stage][0], times[stage]) << "stage " << stage + 1;
    EXPECT_DOUBLE_EQ(seen[stage][1], values[stage]) << "stage " << stage + 1;
  }
}

// Halving the step divides the global error of a fourth-order method by about 16.
TEST(RungeKutta, FourthOrderConvergence) {
  auto errorWith = [](int intervals) {
    const Integration run = Integrate(1, StateVector{0, 1}, Growth, 0, 1, 1, intervals, 2);
    return std::fabs(run.rows[1][1] - std::exp(1.0));
  };
  // At these step counts the method's error, roughly 1e-7 and 1e-8, stays far above double
  // rounding. Much finer steps would let rounding distort the ratio.
  const double ratio = errorWith(20) / errorWith(40);
  EXPECT_NEAR(ratio, 16, 1);
}

// One-compartment infusion: C(t) = R / (k V) (1 - e^-kt).
TEST(RungeKutta, MeetsClosedFormInfusion) {
  const double R = 2, V = 5, k = 0.3;
  const DerivativeFunction infusion = [=](const StateVector& in, StateVector& out) {
    out[1] = R / V - k * in[1];
  };
  const int results = 12;
  const Integration run = Integrate(1, StateVector{}, infusion, 0, 60, results, 3600, results + 1);
  ASSERT_EQ(run.code, 0);
  // Row 0 is left out because the exact value there is 0, which would shrink the relative
  // tolerance to 0.
  for (int row = 1; row <= results; ++row) {
    const double t = row * 5.0;
    const double exact = R / (k * V) * (1 - std::exp(-k * t));
    EXPECT_NEAR(run.rows[row][0], t, 1e-9);
    EXPECT_NEAR(run.rows[row][1], exact, 1e-9 * exact) << "t = " << t;
  }
}

// With lower 1 and upper 0 the step is -1/400, so time runs from 10 down to 9 and the value
// shrinks from 1 to 1/e.
TEST(RungeKutta, BackwardRangeStepsBackInTime) {
  const Integration run = Integrate(1, StateVector{10, 1}, Growth, 1, 0, 4, 400, 5);
  ASSERT_EQ(run.code, 0);
  for (int row = 1; row <= 4; ++row) EXPECT_LT(run.rows[row][0], run.rows[row - 1][0]);
  EXPECT_NEAR(run.rows[4][0], 9, 1e-12);
  EXPECT_NEAR(run.rows[4][1], std::exp(-1.0), 1e-12);
}

TEST(RungeKutta, ArgumentTestCodesAndPrecedence) {
  struct Case {
    const char* name;
    int equations;
    double lower, upper;
    int results, intervals;
    std::uint8_t code;
  };
  // A row has room for time and four unknowns, hence the limit of four equations. When several
  // arguments are wrong, an empty range (4) wins over a bad equation count (3), which wins over
  // too few intervals (2).
  const Case cases[] = {
      {"valid", 4, 0, 1, 5, 5, 0},
      {"no results", 4, 0, 1, 0, 5, 1},
      {"negative results", 4, 0, 1, -1, 5, 1},
      {"more results than intervals", 4, 0, 1, 6, 5, 2},
      {"no intervals", 4, 0, 1, 1, 0, 2},
      {"no equations", 0, 0, 1, 5, 5, 3},
      {"eleven equations", 11, 0, 1, 5, 5, 3},
      {"five equations exceed a row", 5, 0, 1, 5, 5, 3},
      {"ten equations exceed a row", 10, 0, 1, 5, 5, 3},
      {"empty range", 4, 1, 1, 5, 5, 4},
      {"no results and empty range", 4, 1, 1, 0, 5, 4},
      {"too few intervals and no equations", 0, 0, 1, 6, 5, 3},
      {"everything wrong", 0, 2, 2, 0, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    const DerivativeFunction counting = [&calls](const StateVector&, StateVector& out) {
      ++calls;
      out[1] = out[2] = out[3] = out[4] = 0;
    };
    const Integration run = Integrate(c.equations, StateVector{0, 1, 1, 1, 1}, counting, c.lower,
                                      c.upper, c.results, c.intervals, 8);
    EXPECT_EQ(run.code, c.code);
    // The valid case does call the derivative and fill the table, so the checks below apply to
    // rejected calls only.
    if (c.code == 0) continue;
    EXPECT_EQ(calls, 0);
    for (const StateVector& row : run.rows) EXPECT_EQ(row[0], kSentinel) << "table touched";
  }
}

TEST(RungeKuttaError, TextsByCode) {
  struct Case {
    std::uint8_t code;
    const char* text;
  };
  const Case cases[] = {
      {0, ""},
      {1, "( Results < 0 ) or ( Intervals MOD Resullts <> 0)."},
      {2, "Inadequate number of intervals."},
      {3, "Number of Equations < 0."},
      {4, "No range specified."},
      {5, ""},
      {6, "Error not determined."},
      {255, "Error not determined."},
  };
  for (const Case& c : cases) {
    const auto error = static_cast<IntegrationError>(c.code);
    // The braces turn the code into an int so that a failure prints a number and not a character.
    EXPECT_EQ(RungeKuttaErrorText(error), c.text) << int{c.code};
    EXPECT_STREQ(IntegrationFailure(error).what(), c.text) << int{c.code};
    EXPECT_EQ(IntegrationFailure(error).error(), error) << int{c.code};
  }
}

}  // namespace
}  // namespace velmora
