// Engine-internal: the compartment system solved exactly, for the washout times and the dosing
// advice. Concentrations x (C1, C2, C3, Ce) map to mode coordinates z = vectors^T sqrt(V) x, in
// which the stopped system is diagonal: z_k(t) = z_k(0) exp(rates_k t), t in minutes.
#pragma once

#include <array>
#include <cmath>

#include "engine/engine.h"

namespace velmora::exact {

using Matrix4 = std::array<std::array<double, 4>, 4>;

// sum of coefficient * exp(rate * t)
struct Term {
  double coefficient = 0;
  double rate = 0;
};

struct ExpSum {
  std::array<Term, 5> terms{};
  int count = 0;

  void Add(double coefficient, double rate) {
    for (int i = 0; i < count; ++i) {
      if (terms[i].rate == rate) {
        terms[i].coefficient += coefficient;
        return;
      }
    }
    terms[count++] = Term{coefficient, rate};
  }
  double operator()(double t) const {
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += terms[i].coefficient * std::exp(terms[i].rate * t);
    return sum;
  }
};

// Every point in [lo, hi] where f passes from > 0 to <= 0 or back, ascending; at most
// count - 1 of them, each on the side where f is not positive within 1e-8 minutes.
int SignChanges(const ExpSum& f, double lo, double hi, std::array<double, 4>& roots);

struct Modes {
  std::array<double, 4> rates{};  // eigenvalues, per minute, all < 0
  Matrix4 vectors{};              // orthonormal eigenvectors in columns
  std::array<double, 4> scale{};  // square roots of the compartment volumes
};

// The stopped system's modes; the rate of the infusion in `parameters` plays no part.
Modes ModesOf(const SimulationParameters& parameters);

}  // namespace velmora::exact
