// Classical fourth-order Runge-Kutta in equal steps. Every computed row is kept on a stack of
// heap nodes and an evenly spaced selection is copied out at the end.
#include <new>
#include <string>

#include "engine/engine.h"
#include "engine/runge_kutta_detail.h"

namespace velmora {

namespace {

constexpr int kMaxEquations = 4;  // a row holds time and four values

// Last in, first out; one heap node per row, all released when the stack goes out of scope.
class RowStack {
 public:
  RowStack() = default;
  RowStack(const RowStack&) = delete;
  RowStack& operator=(const RowStack&) = delete;
  ~RowStack() {
    while (top_ != nullptr) Pop();
  }

  void Push(const StateVector& row) { top_ = new Node{row, top_}; }  // may throw bad_alloc
  StateVector Pop() {
    Node* node = top_;
    top_ = node->below;
    const StateVector row = node->row;
    delete node;
    return row;
  }

 private:
  struct Node {
    StateVector row;
    Node* below;
  };
  Node* top_ = nullptr;
};

// Later tests overwrite earlier ones, so the last failing test names the code.
IntegrationError ArgumentTest(int numEquations, double lowerLimit, double upperLimit,
                              int numResults, int numIntervals) {
  IntegrationError error = IntegrationError::None;
  if (numResults < 1) error = IntegrationError::BadResults;
  if (numResults > numIntervals) error = IntegrationError::TooFewIntervals;
  if (numEquations < 1 || numEquations > kMaxEquations) error = IntegrationError::BadEquations;
  if (lowerLimit == upperLimit) error = IntegrationError::NoRange;
  return error;
}

template <typename Derivatives>
struct Stepper {
  int n;
  double h;
  double halfStep;
  const Derivatives& derivatives;

  // k = h * f(row)
  void Scaled(const StateVector& row, StateVector& k) const {
    derivatives(row, k);
    for (int i = 1; i <= n; ++i) k[i] = k[i] * h;
  }

  void Step(StateVector& y) const {
    StateVector k1{}, k2{}, k3{}, k4{};
    StateVector trial = y;
    Scaled(y, k1);
    trial[0] = y[0] + halfStep;  // trial = y + k1/2 at t + h/2
    for (int i = 1; i <= n; ++i) trial[i] = 0.5 * k1[i] + y[i];
    Scaled(trial, k2);
    for (int i = 1; i <= n; ++i) trial[i] = 0.5 * k2[i] + y[i];  // y + k2/2, same time
    Scaled(trial, k3);
    trial[0] = y[0] + h;  // trial = y + k3 at t + h
    for (int i = 1; i <= n; ++i) trial[i] = y[i] + k3[i];
    Scaled(trial, k4);
    y[0] = y[0] + h;  // y += (k1 + 2 k2 + 2 k3 + k4) / 6
    for (int i = 1; i <= n; ++i) {
      y[i] = y[i] + (((2 * k2[i] + k1[i]) + 2 * k3[i]) + k4[i]) * (1.0 / 6);
    }
  }
};

// Row `term` receives the row of the smallest step s with s / numIntervals >= term / numResults.
void CollectResults(RowStack& stack, int numResults, int numIntervals, ResultsTable results) {
  long long stepIndex = numIntervals;
  for (long long term = numResults; term >= 0; --term) {
    StateVector row = stack.Pop();
    --stepIndex;
    // term / numResults <= stepIndex / numIntervals, compared exactly
    while (stepIndex >= 0 && term * numIntervals <= stepIndex * numResults) {
      row = stack.Pop();
      --stepIndex;
    }
    results[term] = row;
  }
}

// Pushes the initial row and the row after every step; false when a node could not be had.
template <typename Derivatives>
bool ComputeRows(int n, const StateVector& initialValues, const Derivatives& derivatives, double h,
                 int numIntervals, RowStack& stack) {
  const Stepper<Derivatives> stepper{n, h, h * 0.5, derivatives};
  StateVector y = initialValues;
  try {
    stack.Push(y);
    for (int step = 0; step < numIntervals; ++step) {
      stepper.Step(y);
      stack.Push(y);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

template <typename Derivatives>
IntegrationError Integrate(int numEquations, const StateVector& initialValues,
                           const Derivatives& derivatives, double lowerLimit, double upperLimit,
                           int numResults, int numIntervals, ResultsTable results) {
  const IntegrationError refused =
      ArgumentTest(numEquations, lowerLimit, upperLimit, numResults, numIntervals);
  if (refused != IntegrationError::None) return refused;

  const double h = (upperLimit - lowerLimit) / numIntervals;
  RowStack stack;
  const bool computed =
      ComputeRows(numEquations, initialValues, derivatives, h, numIntervals, stack);
  // The stack releases what it holds; results stay untouched.
  if (!computed) return IntegrationError::HeapFailure;
  CollectResults(stack, numResults, numIntervals, results);
  return IntegrationError::None;
}

}  // namespace

IntegrationError RungeKuttaSystem(int numEquations, const StateVector& initialValues,
                                  const DerivativeFunction& derivatives, double lowerLimit,
                                  double upperLimit, int numResults, int numIntervals,
                                  ResultsTable results) {
  return Integrate(numEquations, initialValues, derivatives, lowerLimit, upperLimit, numResults,
                   numIntervals, results);
}

namespace detail {

IntegrationError RungeKuttaSystem(int numEquations, const StateVector& initialValues,
                                  const CompartmentSystem& system, double lowerLimit,
                                  double upperLimit, int numResults, int numIntervals,
                                  ResultsTable results) {
  return Integrate(numEquations, initialValues, system, lowerLimit, upperLimit, numResults,
                   numIntervals, results);
}

}  // namespace detail

std::string RungeKuttaErrorText(IntegrationError error) {
  switch (error) {
    case IntegrationError::None:
    case IntegrationError::HeapFailure:
      return {};
    case IntegrationError::BadResults:
      return "( Results < 0 ) or ( Intervals MOD Resullts <> 0).";
    case IntegrationError::TooFewIntervals:
      return "Inadequate number of intervals.";
    case IntegrationError::BadEquations:
      return "Number of Equations < 0.";
    case IntegrationError::NoRange:
      return "No range specified.";
  }
  return "Error not determined.";
}

}  // namespace velmora
