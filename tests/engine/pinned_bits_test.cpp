// Body size, drug-model parameters and whole ticks held to the last bit. The expected values
// come from pinned_bits.py, which computes them apart from this code from the published
// equations; a reordered or "simplified" formula (water / 0.73 for water * 100 * (1 / 73))
// moves the last bit for some patient and fails here.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "engine/drug_kinetics.h"
#include "engine/engine.h"

namespace velmora {
namespace {

struct PinnedPatient {
  const char* name;
  PatientRecord patient;
  double lbm[3];  // James, Hume, Janmahasatian
  double bmi;
  ModelParameters schnider[3], minto[3];  // per variant
};

struct PinnedRun {
  const char* name;
  DrugModel model;
  std::size_t patientIndex;
  double rate, ratePerMinuteFactor;
  int ticks;
  StateVector startStates[3];  // per variant, after the last tick
};

#include "tests/engine/pinned_bits.inc"

// Both values in hex so that a failure shows which bits moved.
std::string Hex(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

#define EXPECT_BITS(actual, expected) EXPECT_EQ(Hex(actual), Hex(expected)) << #actual

void ExpectParameters(const ModelParameters& a, const ModelParameters& e) {
  EXPECT_BITS(a.V1, e.V1);
  EXPECT_BITS(a.V2, e.V2);
  EXPECT_BITS(a.V3, e.V3);
  EXPECT_BITS(a.k10, e.k10);
  EXPECT_BITS(a.k12, e.k12);
  EXPECT_BITS(a.k13, e.k13);
  EXPECT_BITS(a.k21, e.k21);
  EXPECT_BITS(a.k31, e.k31);
  EXPECT_BITS(a.ke0, e.ke0);
}

TEST(PinnedBits, BodySize) {
  for (const PinnedPatient& c : kPinnedPatients) {
    SCOPED_TRACE(c.name);
    const PatientRecord& p = c.patient;
    EXPECT_BITS(LbmJames(p.isMale, p.heightMetres, p.weightKg, p.ageYears), c.lbm[0]);
    EXPECT_BITS(LbmHume(p.isMale, p.heightMetres, p.weightKg, p.ageYears), c.lbm[1]);
    EXPECT_BITS(LbmJanmahasatian(p.isMale, p.heightMetres, p.weightKg, p.ageYears), c.lbm[2]);
    for (std::size_t v = 0; v < kLbmVariants.size(); ++v) {
      EXPECT_BITS(LbmForVariant(kLbmVariants[v], p), c.lbm[v]) << " variant " << v + 1;
    }
    EXPECT_BITS(BodyMassIndex(p.heightMetres, p.weightKg), c.bmi);
  }
}

TEST(PinnedBits, ModelParametersForEveryVariant) {
  for (const PinnedPatient& c : kPinnedPatients) {
    for (std::size_t v = 0; v < kLbmVariants.size(); ++v) {
      SCOPED_TRACE(std::string(c.name) + ", variant " + std::to_string(v + 1));
      ExpectParameters(VariantModelParameters(DrugModel::Schnider, kLbmVariants[v], c.patient),
                       c.schnider[v]);
      ExpectParameters(VariantModelParameters(DrugModel::Minto, kLbmVariants[v], c.patient),
                       c.minto[v]);
    }
  }
}

TEST(PinnedBits, RunsFromAnEmptyBody) {
  for (const PinnedRun& c : kPinnedRuns) {
    SCOPED_TRACE(c.name);
    const PatientRecord& patient = kPinnedPatients[c.patientIndex].patient;
    ModelRun run;
    for (int tick = 0; tick < c.ticks; ++tick) {
      AdvanceModelRun(run, c.model, patient, c.rate, c.ratePerMinuteFactor);
    }
    for (std::size_t v = 0; v < 3; ++v) {
      for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_BITS(run.variants[v].startState[i], c.startStates[v][i])
            << " variant " << v + 1 << ", element " << i;
      }
    }
  }
}

// The factors the programs and velmora-sim read from the kinetics table are the pinned ones:
// 1/60 as its nearest double, not a product that rounds twice.
TEST(PinnedBits, RateFactorsOfTheKineticsTable) {
  EXPECT_BITS(KineticsOf(Drug::Propofol).ratePerMinuteFactor, kPinnedPropofolFactor);
  EXPECT_BITS(KineticsOf(Drug::Remifentanil).ratePerMinuteFactor, kPinnedRemifentanilFactor);
}

}  // namespace
}  // namespace velmora
