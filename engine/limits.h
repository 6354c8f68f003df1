// What the programs and velmora-sim accept: the drug library's limits on rates and boluses, as
// an infusion pump keeps them, and the patients the models can describe. One table, read by the
// windows and the command line alike, so that what one refuses the other refuses too.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "engine/drug_kinetics.h"
#include "engine/engine.h"

namespace velmora {

// Above `soft` the user is asked once; above `hard` (what no syringe pump gives) it is refused.
struct EntryLimit {
  double soft;
  double hard;
};

struct DrugLimits {
  Drug drug;
  EntryLimit rate;        // in the drug's rate unit
  EntryLimit bolusPerKg;  // mg/kg of propofol, mcg/kg of remifentanil
};

// In the order of Drug.
inline constexpr std::array<DrugLimits, 2> kDrugLimits = {{
    {Drug::Propofol, {20, 500}, {5, 20}},
    {Drug::Remifentanil, {1, 20}, {5, 20}},
}};

constexpr const DrugLimits& LimitsOf(Drug drug) {
  return kDrugLimits[static_cast<std::size_t>(drug)];
}
static_assert(LimitsOf(Drug::Propofol).drug == Drug::Propofol &&
              LimitsOf(Drug::Remifentanil).drug == Drug::Remifentanil);

enum class LimitVerdict { Within, AboveSoft, AboveHard };

// A value not finite is above every limit.
constexpr LimitVerdict CheckLimit(const EntryLimit& limit, double value) {
  if (!(value <= limit.hard)) return LimitVerdict::AboveHard;
  return value > limit.soft ? LimitVerdict::AboveSoft : LimitVerdict::Within;
}

// ---- The patient ----

// A height in centimetres or a weight in pounds is a slip, not a patient.
inline constexpr double kMaxHeightMetres = 3;
inline constexpr double kMaxWeightKg = 500;

// Which typed numbers a refusal concerns, as bits.
enum PatientField : unsigned { kHeightField = 1, kWeightField = 2, kAgeField = 4 };

struct PatientRefusal {
  unsigned fields = 0;  // PatientField bits
  std::string reason;   // one or more sentences: "Height is in metres, for example 1.75."
};

// The numbers alone: height above 0 and at most kMaxHeightMetres, weight above 0 and at most
// kMaxWeightKg, age at least 0. NaN is refused everywhere.
std::optional<PatientRefusal> CheckPatientNumbers(const PatientRecord& patient);

// Whether every row of `models` can describe the patient: a body-size measure (lean body mass or
// fat-free mass) above 0, volumes and clearances above 0, and rate constants the five-step tick
// integrates stably. The first row that cannot is named, with its value.
std::optional<PatientRefusal> CheckPatientFitsModels(const PatientRecord& patient,
                                                     std::span<const ModelChoice> models);

// Both checks, the numbers first.
std::optional<PatientRefusal> CheckPatient(const PatientRecord& patient,
                                           std::span<const ModelChoice> models);

// The fastest rate (per minute) in the variant's system: an upper bound on the magnitude of its
// eigenvalues.
double FastestRatePerMinute(const ModelParameters& model);
// The largest FastestRatePerMinute that the tick's step integrates stably and accurately.
inline constexpr double kMaxRatePerMinute = 60;

}  // namespace velmora
