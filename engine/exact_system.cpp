// The compartment system solved exactly: the eigen-decomposition of the stopped system and the
// roots of sums of exponentials. In concentrations the system matrix A is a diagonal of volumes
// times a symmetric matrix (every exchange has one clearance), so B = sqrt(V) A / sqrt(V) is
// symmetric: its eigenvalues are real and negative and Jacobi rotations find them. A sum of
// exponentials changes sign between its turning points, which are roots of a sum with one
// exponential fewer (Rolle), down to a single exponential that has none.
#include "engine/exact_system.h"

#include <algorithm>
#include <cmath>

namespace velmora::exact {

namespace {

Matrix4 StoppedSystem(const SimulationParameters& p) {
  Matrix4 a{};
  a[0][0] = -(p.k10 + p.k12 + p.k13 + p.k1e);
  a[0][1] = p.k21 * p.V2 / p.V1;
  a[0][2] = p.k31 * p.V3 / p.V1;
  a[0][3] = p.ke0 * p.Ve / p.V1;
  a[1][0] = p.k12 * p.V1 / p.V2;
  a[1][1] = -p.k21;
  a[2][0] = p.V3 == 0 ? 0 : p.k13 * p.V1 / p.V3;
  a[2][2] = p.V3 == 0 ? 0 : -p.k31;
  a[3][0] = p.k1e * p.V1 / p.Ve;
  a[3][3] = -p.ke0;
  return a;
}

// Cyclic Jacobi: rotates away the off-diagonal until it is negligible; `vectors` collects the
// rotations, so its columns are the eigenvectors of the starting matrix.
void JacobiEigen(Matrix4& m, Matrix4& vectors) {
  vectors = Matrix4{};
  for (int i = 0; i < 4; ++i) vectors[i][i] = 1;
  for (int sweep = 0; sweep < 50; ++sweep) {
    double off = 0, diagonal = 0;
    for (int i = 0; i < 4; ++i) {
      diagonal += m[i][i] * m[i][i];
      for (int j = i + 1; j < 4; ++j) off += m[i][j] * m[i][j];
    }
    if (off <= 1e-32 * diagonal) return;
    for (int p = 0; p < 3; ++p) {
      for (int q = p + 1; q < 4; ++q) {
        if (m[p][q] == 0) continue;
        // tan of the rotation angle, the smaller root of t^2 + 2 theta t - 1 = 0
        const double theta = (m[q][q] - m[p][p]) / (2 * m[p][q]);
        const double t = std::copysign(1.0, theta) / (std::fabs(theta) + std::hypot(theta, 1.0));
        const double c = 1 / std::hypot(t, 1.0), s = t * c;
        for (int k = 0; k < 4; ++k) {  // m = m J
          const double mkp = m[k][p], mkq = m[k][q];
          m[k][p] = c * mkp - s * mkq;
          m[k][q] = s * mkp + c * mkq;
        }
        for (int k = 0; k < 4; ++k) {  // m = J^T m
          const double mpk = m[p][k], mqk = m[q][k];
          m[p][k] = c * mpk - s * mqk;
          m[q][k] = s * mpk + c * mqk;
        }
        for (int k = 0; k < 4; ++k) {  // vectors = vectors J
          const double vkp = vectors[k][p], vkq = vectors[k][q];
          vectors[k][p] = c * vkp - s * vkq;
          vectors[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
}

// Illinois (regula falsi that halves the stale end): f(a) > 0 >= f(b) or the reverse; returns a
// point within the tolerance of the sign change, on the side where f is not positive.
double SignChangeIn(const ExpSum& f, double a, double b, double fa, double fb) {
  constexpr double kToleranceMinutes = 1e-8;
  int side = 0;
  for (int i = 0; i < 200 && b - a > kToleranceMinutes; ++i) {
    double c = b - fb * (b - a) / (fb - fa);
    if (!(c > a && c < b)) c = 0.5 * (a + b);  // rounding put it outside: bisect
    const double fc = f(c);
    if ((fc > 0) == (fa > 0)) {
      a = c;
      fa = fc;
      if (side == -1) fb *= 0.5;
      side = -1;
    } else {
      b = c;
      fb = fc;
      if (side == 1) fa *= 0.5;
      side = 1;
    }
  }
  return f(a) > 0 ? b : a;
}

}  // namespace

// Every point in [lo, hi] where f passes from > 0 to <= 0 or back, ascending; at most
// count - 1 of them. With the slowest exponential divided out, f keeps its signs and its
// derivative has one term fewer; between that derivative's roots f is monotonic.
int SignChanges(const ExpSum& f, double lo, double hi, std::array<double, 4>& roots) {
  ExpSum g, slope;
  double top = -INFINITY;
  for (int i = 0; i < f.count; ++i) {
    if (f.terms[i].coefficient != 0) top = std::max(top, f.terms[i].rate);
  }
  for (int i = 0; i < f.count; ++i) {
    const Term& term = f.terms[i];
    if (term.coefficient == 0) continue;
    g.Add(term.coefficient, term.rate - top);
    if (term.rate != top) slope.Add(term.coefficient * (term.rate - top), term.rate - top);
  }
  if (g.count <= 1) return 0;
  std::array<double, 4> turns{};
  const int numTurns = SignChanges(slope, lo, hi, turns);
  int found = 0;
  double a = lo, ga = g(lo);
  for (int i = 0; i <= numTurns; ++i) {
    const double b = i < numTurns ? turns[i] : hi;
    const double gb = g(b);
    if ((ga > 0) != (gb > 0)) roots[found++] = SignChangeIn(g, a, b, ga, gb);
    a = b;
    ga = gb;
  }
  return found;
}

Modes ModesOf(const SimulationParameters& parameters) {
  const Matrix4 a = StoppedSystem(parameters);
  Matrix4 b{};
  for (int i = 0; i < 4; ++i) {
    b[i][i] = a[i][i];
    for (int j = 0; j < 4; ++j) {
      if (j != i) b[i][j] = std::sqrt(a[i][j] * a[j][i]);
    }
  }
  Modes modes;
  JacobiEigen(b, modes.vectors);
  for (int k = 0; k < 4; ++k) modes.rates[k] = b[k][k];
  const std::array<double, 4> volumes = {parameters.V1, parameters.V2, parameters.V3,
                                         parameters.Ve};
  for (int i = 0; i < 4; ++i) modes.scale[i] = std::sqrt(volumes[i]);
  return modes;
}

}  // namespace velmora::exact
