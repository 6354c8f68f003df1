// The interaction surfaces and the BIS as the published sources give them, and the return of
// response as the first time the two washed-out effect sites leave the P_TOSS >= 0.5 region.
//
// P_TOSS rises with either effect site. Between the turning points of the two effect sites both
// are monotonic, so over any stretch of time P_TOSS is at least its value at the smaller of each
// effect site's two end values: a stretch where that bound is 0.5 or more holds no crossing, and
// the others are halved until the first crossing is pinned down.
#include "engine/pharmacodynamics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/exact_system.h"

namespace velmora {

namespace {

// Table 3 of Eleveld 2018 gives these slopes below and above Ce50; its printed equation names
// them the other way round. Most programs in the field follow the table; should the paper's
// supplement settle it otherwise, these two lines are the switch.
constexpr double kBisSlopeUpToCe50 = 1.89;
constexpr double kBisSlopeAboveCe50 = 1.47;

constexpr double kToleranceMinutes = 1e-8;

}  // namespace

double EleveldBis(double propofolEffect, double ageYears) {
  const double ce50 = 3.08 * std::exp(-0.00635 * (ageYears - 35));
  const double g = propofolEffect <= ce50 ? kBisSlopeUpToCe50 : kBisSlopeAboveCe50;
  const double ce50g = std::pow(ce50, g);
  return 93.0 * ce50g / (std::pow(propofolEffect, g) + ce50g);
}

double PTol(double propofolEffect, double remifentanilEffect) {
  const double u = (propofolEffect / 8.48) * (1 + remifentanilEffect / 1.16);
  const double ug = std::pow(u, 3.46);
  return ug / (1 + ug);
}

double PToss(double propofolEffect, double remifentanilEffect) {
  if (propofolEffect == 0) return 0;
  const double cr = std::pow(remifentanilEffect, 0.72);
  const double intensity = 0.48 * (1 - cr / (cr + std::pow(1.01 * 0.48, 0.72)));
  const double cp = std::pow(propofolEffect, 6.9);
  return cp / (cp + std::pow(6.68 * intensity, 6.9));
}

// The surfaces solved for the propofol effect site: the odds p / (1 - p) are U^3.46 for P_TOL
// and (Cp / (6.68 I))^6.9 for P_TOSS.
double PTolIsobole(double probability, double remifentanilEffect) {
  const double u = std::pow(probability / (1 - probability), 1 / 3.46);
  return 8.48 * u / (1 + remifentanilEffect / 1.16);
}

double PTossIsobole(double probability, double remifentanilEffect) {
  const double cr = std::pow(remifentanilEffect, 0.72);
  const double intensity = 0.48 * (1 - cr / (cr + std::pow(1.01 * 0.48, 0.72)));
  return 6.68 * intensity * std::pow(probability / (1 - probability), 1 / 6.9);
}

std::array<Pairing, 4> Pairings(EleveldPropofolOptions eleveldPropofol) {
  std::array<Pairing, 4> pairings{};
  for (std::size_t i = 0; i < kLbmVariants.size(); ++i) {
    pairings[i] = {DrugModel::Schnider, DrugModel::Minto, i, false};
  }
  pairings[3] = {ModelChoice(DrugModel::EleveldPropofol, eleveldPropofol),
                 DrugModel::EleveldRemifentanil, 0, true};
  return pairings;
}

namespace {

using exact::ExpSum;

// Both effect sites after stopping, at one moment.
struct Point {
  double minutes, propofol, remifentanil;
};

struct StoppedEffects {
  ExpSum propofol, remifentanil;

  // A sum of exponentials that is near 0 may round below it; an effect site cannot.
  Point At(double minutes) const {
    return {minutes, std::max(0.0, propofol(minutes)), std::max(0.0, remifentanil(minutes))};
  }
};

bool Responds(const Point& p) {
  return PToss(p.propofol, p.remifentanil) < 0.5;
}

// Where f turns, as the sign changes of its derivative within the horizon.
void AddTurningPoints(const ExpSum& f, std::vector<double>& points) {
  ExpSum slope;
  for (int i = 0; i < f.count; ++i)
    slope.Add(f.terms[i].coefficient * f.terms[i].rate, f.terms[i].rate);
  std::array<double, 4> roots{};
  const int found = exact::SignChanges(slope, 0, kWakeHorizonMinutes, roots);
  points.insert(points.end(), roots.begin(), roots.begin() + found);
}

// The first moment in [a, b] at which P_TOSS is below 0.5, both effect sites being monotonic
// there; `a` itself has been found not to be.
std::optional<double> FirstResponse(const StoppedEffects& e, const Point& a, const Point& b) {
  const Point lowest{0, std::min(a.propofol, b.propofol), std::min(a.remifentanil, b.remifentanil)};
  if (!Responds(lowest)) return std::nullopt;
  if (b.minutes - a.minutes <= kToleranceMinutes) {
    return Responds(b) ? std::optional(b.minutes) : std::nullopt;
  }
  const Point middle = e.At(a.minutes + (b.minutes - a.minutes) / 2);
  if (const std::optional<double> left = FirstResponse(e, a, middle)) return left;
  return FirstResponse(e, middle, b);
}

}  // namespace

std::optional<double> MinutesToResponse(const Washout& propofol, const StateVector& propofolState,
                                        const Washout& remifentanil,
                                        const StateVector& remifentanilState) {
  if (Responds({0, propofolState[kCe], remifentanilState[kCe]})) return 0.0;
  const StoppedEffects e{propofol.EffectTerms(propofolState),
                         remifentanil.EffectTerms(remifentanilState)};
  std::vector<double> bounds = {0, kWakeHorizonMinutes};
  AddTurningPoints(e.propofol, bounds);
  AddTurningPoints(e.remifentanil, bounds);
  std::sort(bounds.begin(), bounds.end());
  Point a{0, propofolState[kCe], remifentanilState[kCe]};
  for (std::size_t i = 1; i < bounds.size(); ++i) {
    const Point b = e.At(bounds[i]);
    if (const std::optional<double> found = FirstResponse(e, a, b)) return found;
    a = b;
  }
  return std::nullopt;
}

}  // namespace velmora
