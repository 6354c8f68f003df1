// The interaction surfaces and the BIS against the worked values they were published with, the
// pairings of effect sites, and the return of response against a fine scan of the two washouts.
#include "engine/pharmacodynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "engine/drug_kinetics.h"
#include "engine/engine.h"
#include "engine/projection.h"

namespace velmora {
namespace {

// The worked values hold to about 1e-3 (37.676 is 37.67549 by the formula).
TEST(Pharmacodynamics, EleveldBisWorkedValues) {
  // At 35 years a Ce of 3.08 gives 46.5, half of the 93 read at a Ce of 0, so that row pins the
  // half-effect point of the curve. The rows at 70 years hold the effect of age: a Ce of 2 reads
  // 55.589 there against 64.486 at 35. With no drug the value is 93 at 2, 35 and 70 years alike.
  const struct {
    double age, ce, bis;
  } cases[] = {
      {35, 1, 83.088}, {35, 2, 64.486}, {35, 3.08, 46.5}, {35, 4, 37.676}, {35, 6, 25.375},
      {70, 2, 55.589}, {70, 4, 30.634}, {35, 0, 93},      {70, 0, 93},     {2, 0, 93},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("age " + std::to_string(c.age) + ", Ce " + std::to_string(c.ce));
    EXPECT_NEAR(EleveldBis(c.ce, c.age), c.bis, 1e-3);
  }
}

// The worked values of the two surfaces are printed to five decimals but hold to about 1e-4 of
// what their formulas give; the points that define a surface hold exactly.
TEST(Pharmacodynamics, InteractionWorkedValues) {
  // The function pointer lets both surfaces share one table, and each row carries the tolerance
  // its source allows. The factor 9^(1/3.46) raises the ratio to 8.48 until its 3.46th power is 9,
  // and 9 / (1 + 9) is 0.9. The rows with cp 0 hold that remifentanil alone gives a probability of
  // 0 on either surface.
  const struct {
    const char* name;
    double (*probability)(double, double);
    double cp, cr, expected, tolerance;
  } cases[] = {
      {"P_TOL", PTol, 3, 0, 0.02667, 1e-4},
      {"P_TOL", PTol, 3, 1, 0.19089, 1e-4},
      {"P_TOL", PTol, 3, 2, 0.46809, 1e-4},
      {"P_TOL", PTol, 3, 4, 0.82761, 1e-4},
      {"P_TOL", PTol, 2, 4, 0.54139, 1e-4},
      {"P_TOL", PTol, 4, 3, 0.86044, 1e-4},
      {"P_TOL", PTol, 8.48, 0, 0.5, 1e-15},
      {"P_TOL", PTol, 8.48 * std::pow(9, 1 / 3.46), 0, 0.9, 1e-15},
      {"P_TOL", PTol, 0, 4, 0, 0},
      {"P_TOSS", PToss, 3, 0, 0.38723, 1e-4},
      {"P_TOSS", PToss, 1.5, 1, 0.82790, 1e-4},
      {"P_TOSS", PToss, 5, 0, 0.95553, 1e-4},
      {"P_TOSS", PToss, 3, 1, 0.99832, 1e-4},
      {"P_TOSS", PToss, 3.2064, 0, 0.5, 1e-15},
      {"P_TOSS", PToss, 0, 0, 0, 0},
      {"P_TOSS", PToss, 0, 4, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.cp) + ", " + std::to_string(c.cr));
    // A tolerance of 0 demands equality, so a tiny nonzero result at cp 0 fails.
    EXPECT_NEAR(c.probability(c.cp, c.cr), c.expected, c.tolerance);
  }
}

// The isobologram's lines: on each, the surface reads the line's probability; propofol alone
// meets the worked 50 % points.
TEST(Pharmacodynamics, IsobolesAreWhereTheSurfacesReadTheirProbability) {
  EXPECT_NEAR(PTolIsobole(0.5, 0), 8.48, 1e-12);
  // 3.2064 is 6.68 * 0.48, the level the wake-up test below hands to MinutesToLevel.
  EXPECT_NEAR(PTossIsobole(0.5, 0), 3.2064, 1e-4);
  // Each surface stands beside its own isobole, since the check is a round trip through the two.
  // Swapping one of the pair would compare unrelated curves.
  const struct {
    const char* name;
    double (*probability)(double, double);
    double (*isobole)(double, double);
  } surfaces[] = {{"P_TOL", PTol, PTolIsobole}, {"P_TOSS", PToss, PTossIsobole}};
  for (const auto& s : surfaces) {
    for (const double p : {0.5, 0.9}) {
      for (const double cr : {0.0, 0.5, 2.0, 8.0}) {
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(p) + " at Cr " +
                     std::to_string(cr));
        // The isobole solves for the propofol that reaches p at this cr, and the surface must then
        // read p back. Some propofol is still needed at a cr of 8, because without it the surface
        // stays at 0 however much remifentanil there is.
        const double cp = s.isobole(p, cr);
        EXPECT_GT(cp, 0);
        EXPECT_NEAR(s.probability(cp, cr), p, 1e-12);
      }
    }
  }
}

TEST(Pharmacodynamics, PairingsTakeTheEffectSitesOfOneRow) {
  // The loop below is bounded by the pairings, so names needs one entry for each of them, in the
  // same order.
  const auto pairings = Pairings({.opioids = false, .venous = true});
  const char* const names[] = {"james", "hume", "janmahasatian", "eleveld"};
  for (std::size_t i = 0; i < pairings.size(); ++i) {
    const Pairing& p = pairings[i];
    SCOPED_TRACE(names[i]);
    // One variant index serves both drugs of a pairing. Looking up its name under each model shows
    // that propofol and remifentanil come from the same row.
    EXPECT_EQ(VariantName(p.propofol.model, p.variant), names[i]);
    EXPECT_EQ(VariantName(p.remifentanil.model, p.variant), names[i]);
    EXPECT_EQ(p.approximation, i == 3);
  }
  EXPECT_EQ(pairings[0].propofol.model, DrugModel::Schnider);
  EXPECT_EQ(pairings[0].remifentanil.model, DrugModel::Minto);
  EXPECT_EQ(pairings[3].propofol.model, DrugModel::EleveldPropofol);
  // The two options are given different values, so swapping them on the way to the Eleveld model
  // would show here.
  EXPECT_FALSE(pairings[3].propofol.eleveldPropofol.opioids);
  EXPECT_TRUE(pairings[3].propofol.eleveldPropofol.venous);
  EXPECT_EQ(pairings[3].remifentanil.model, DrugModel::EleveldRemifentanil);
}

// ---- Return of response ----

const PatientRecord kMale40{40, 1.75, 70, true};

// Takes the first entry to go with After, which returns variants[0]. Both use kMale40, so a state
// and the washout applied to it describe the same body.
Washout WashoutOf(DrugModel model) {
  return WashoutsFor({}, model, kMale40).front();
}

// Runs the infusion for the given ticks, then stops it. A bolus takes one further tick at rate 0,
// so the state returned is the one at the end of that tick; without a bolus it is the state right
// after the last infused tick. Ticks are 5 s long, so 720 make an hour.
StateVector After(DrugModel model, double rate, int ticks, double bolusPerKg = 0) {
  const Drug drug = model == DrugModel::Schnider ? Drug::Propofol : Drug::Remifentanil;
  ModelRun run;
  TickInput input{model, kMale40, rate, KineticsOf(drug).ratePerMinuteFactor};
  for (int i = 0; i < ticks; ++i) {
    AdvanceModelRun(run, input);
    input.bolusPerKg = 0;
  }
  input.rate = 0;
  input.bolusPerKg = bolusPerKg;
  if (bolusPerKg != 0) AdvanceModelRun(run, input);
  return run.variants[0].startState;
}

struct Scan {
  std::optional<double> first;  // the first scanned minute below 0.5
  int changes = 0;              // of being below 0.5, within the scan
};

// Every tenth of a second over `minutes`, from the washouts alone.
Scan ScanResponse(const Washout& wp, const StateVector& p, const Washout& wr, const StateVector& r,
                  double minutes) {
  // A brute-force reference for MinutesToResponse. Minute 0 is read from the states themselves,
  // and each later time is computed from the integer i, so that rounding does not build up over
  // thousands of steps.
  Scan scan;
  bool below = PToss(p[kCe], r[kCe]) < 0.5;
  if (below) scan.first = 0;
  constexpr double kStep = 1.0 / 600;
  for (int i = 1; i * kStep <= minutes; ++i) {
    const double t = i * kStep;
    const bool now = PToss(wp.EffectAfter(p, t), wr.EffectAfter(r, t)) < 0.5;
    if (now && !scan.first) scan.first = t;
    // Crossings in both directions count, so a dip below 0.5, a return and a final fall make
    // three.
    scan.changes += now != below;
    below = now;
  }
  return scan;
}

TEST(Pharmacodynamics, ResponseIsTheFirstTimePTossFallsBelowHalf) {
  const Washout schnider = WashoutOf(DrugModel::Schnider), minto = WashoutOf(DrugModel::Minto);
  const struct {
    const char* name;
    StateVector propofol, remifentanil;
    // Guards the case itself: if the states no longer gave the crossings the name promises, the
    // time could still agree while the case tested nothing special.
    int changesAtLeast;
  } cases[] = {
      {"both infused for an hour", After(DrugModel::Schnider, 8, 720),
       After(DrugModel::Minto, 0.25, 720), 1},
      {"propofol rising after a bolus, remifentanil falling", After(DrugModel::Schnider, 0, 0, 2),
       After(DrugModel::Minto, 0.5, 60), 1},
      {"remifentanil rising after a bolus, propofol falling", After(DrugModel::Schnider, 10, 360),
       After(DrugModel::Minto, 0, 0, 1), 1},
      {"propofol alone", After(DrugModel::Schnider, 10, 360), StateVector{}, 1},
      // Below 0.5 at 0.55 min, above again as propofol comes back from its compartments, below
      // for good at 12.9: the first counts.
      {"a dip below and back", {0, 0.1, 0.8, 4.8, 0.7}, {0, 2.7, 4.6, 3.1, 3.8}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(PToss(c.propofol[kCe], c.remifentanil[kCe]), 0.5) << "responds at once";
    const std::optional<double> minutes =
        MinutesToResponse(schnider, c.propofol, minto, c.remifentanil);
    ASSERT_TRUE(minutes.has_value());
    // The scan goes an hour past the answer, so the later crossings are counted too. The dip needs
    // this, as its answer lies near 0.55 min and its last crossing at 12.9.
    const Scan scan = ScanResponse(schnider, c.propofol, minto, c.remifentanil, *minutes + 60);
    EXPECT_GE(scan.changes, c.changesAtLeast);
    ASSERT_TRUE(scan.first.has_value());
    // The true crossing lies between the last scanned point at or above 0.5 and the first one
    // below it, so the answer may precede the scan's by less than one step of 1/600 min.
    EXPECT_LE(*minutes, *scan.first);
    EXPECT_GT(*minutes, *scan.first - 1.0 / 600);
    // The minute returned must already be below 0.5, not on the threshold or just before it.
    EXPECT_LT(PToss(schnider.EffectAfter(c.propofol, *minutes),
                    minto.EffectAfter(c.remifentanil, *minutes)),
              0.5);
  }
}

// Without remifentanil P_TOSS is below 0.5 exactly when propofol is below its C50.
TEST(Pharmacodynamics, ResponseWithoutRemifentanilIsPropofolsWakeUp) {
  const Washout schnider = WashoutOf(DrugModel::Schnider), minto = WashoutOf(DrugModel::Minto);
  // At 5 s a tick these are 5 minutes, 1 hour and 4 hours of infusion, so the compartments are
  // filled to different degrees when the washout starts.
  for (const int ticks : {60, 720, 2880}) {
    const StateVector p = After(DrugModel::Schnider, 10, ticks);
    const std::optional<double> response = MinutesToResponse(schnider, p, minto, {});
    const std::optional<double> wake = schnider.MinutesToLevel(p, 6.68 * 0.48);
    ASSERT_TRUE(response && wake) << ticks;
    // Two separate searches are compared, hence a tolerance, here 1e-7 min or 6 microseconds.
    EXPECT_NEAR(*response, *wake, 1e-7) << ticks;
  }
}

TEST(Pharmacodynamics, ResponseAtOnceOrNotWithinADay) {
  const Washout schnider = WashoutOf(DrugModel::Schnider), minto = WashoutOf(DrugModel::Minto);
  const StateVector saturated = {0, 400, 400, 400, 400};  // far beyond any dose
  // Zero means that P_TOSS is below 0.5 at the start, and nullopt that it does not get there
  // within the horizon. Remifentanil alone belongs to the first group even after an hour's
  // infusion, since P_TOSS is 0 without propofol. In the third case no element exceeds 3.2, just
  // under 3.2064.
  const struct {
    const char* name;
    StateVector propofol, remifentanil;
    std::optional<double> minutes;
  } cases[] = {
      {"an empty body", {}, {}, 0.0},
      {"remifentanil alone", {}, After(DrugModel::Minto, 1, 720), 0.0},
      {"propofol below its C50", {0, 3, 3, 3, 3.2}, {}, 0.0},
      {"propofol above its C50 for a day", saturated, {}, std::nullopt},
      {"and remifentanil", saturated, After(DrugModel::Minto, 1, 720), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the optionals whole keeps the two outcomes apart, and an immediate response must
    // be exactly 0, not a small time found by searching.
    EXPECT_EQ(MinutesToResponse(schnider, c.propofol, minto, c.remifentanil), c.minutes);
  }
  // Checks the premise of the nullopt rows from the washout itself: at the horizon propofol alone
  // still holds P_TOSS at 0.5 or more.
  EXPECT_GE(PToss(schnider.EffectAfter(saturated, kWakeHorizonMinutes), 0), 0.5)
      << "the saturated body responds within the day";
}

}  // namespace
}  // namespace velmora
