/*
 * Decides whether a patient's height, weight and age can be used with the chosen models; no value
 * means yes, and a refusal carries a mask of the fields at fault and a reason, which may be empty.
 * Plain range checks come first and gather the faults of all three fields into one refusal. After
 * that the models are tried in the order given: the body mass the model relies on, then its
 * parameters and its fastest rate. The first failure there ends the search.
 */
#include "engine/limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmora {

namespace {

// Four significant digits, without an exponent below a million: "-22316", "-0.1809".
std::string FourDigits(double value) {
  char text[64];
  const double magnitude = std::fabs(value);
  // With four digits the general format would turn 22316 into 2.232e+04, so this range is printed
  // as a whole number instead.
  const std::to_chars_result end =
      magnitude >= 1e4 && magnitude < 1e6
          ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 0)
          : std::to_chars(text, text + sizeof text, value, std::chars_format::general, 4);
  return std::string(text, end.ptr);
}

// "Schnider (James)", "Eleveld".
std::string RowName(const ModelChoice& choice, std::size_t variant) {
  const std::string model(DescribeModel(choice.model).name);
  if (!TakesLbmVariant(choice.model)) return model;
  return model + " (" + std::string(VariantTitle(choice.model, variant)) + ")";
}

std::optional<PatientRefusal> BodySizeRefusal(const ModelChoice& choice, const PatientRecord& p) {
  if (TakesLbmVariant(choice.model)) {
    for (std::size_t i = 0; i < VariantCount(choice.model); ++i) {
      const double lbm = LbmForVariant(kLbmVariants.at(i), p);
      // NaN fails the comparison and infinity the second test, so both are refused. James for a
      // man of 1.5 m and 200 kg gives 220 - 128 * 40000 / 22500 = -7.556 kg, refused as well.
      if (lbm > 0 && std::isfinite(lbm)) continue;
      const std::string what =
          "The " + std::string(VariantTitle(choice.model, i)) + " lean body mass ";
      return PatientRefusal{kHeightField | kWeightField,
                            what +
                                (std::isfinite(lbm) ? "is " + FourDigits(lbm) + " kg"
                                                    : std::string("cannot be computed")) +
                                " for this height and weight."};
    }
    return std::nullopt;
  }
  // Age is an input to this mass, so the refusal marks it along with height and weight.
  const double ffm = FatFreeMassAlSallami(p.isMale, p.heightMetres, p.weightKg, p.ageYears);
  if (ffm > 0 && std::isfinite(ffm)) return std::nullopt;
  return PatientRefusal{
      kHeightField | kWeightField | kAgeField,
      "The Eleveld fat-free mass is " + FourDigits(ffm) + " kg for this patient."};
}

// The model is built from every field and the gender, so none is singled out.
std::optional<PatientRefusal> ParameterRefusal(const ModelChoice& choice, const PatientRecord& p) {
  constexpr unsigned kAll = kHeightField | kWeightField | kAgeField;
  for (std::size_t i = 0; i < VariantCount(choice.model); ++i) {
    const std::string row = RowName(choice, i);
    const VolumesAndClearances model = VariantVolumesAndClearances(choice, i, p);
    const std::vector<NamedParameter> bad = NonPositiveParameters(model);
    if (!bad.empty()) {
      return PatientRefusal{kAll, "The model gives " + row + " " + std::string(bad.front().name) +
                                      " = " + FourDigits(bad.front().value) + " for this patient."};
    }
    const double fastest = FastestRatePerMinute(RateConstants(model));
    // Negated rather than written as >, so that a NaN bound is refused too.
    if (!(fastest <= kMaxRatePerMinute)) {
      return PatientRefusal{kAll, "The model's " + row + " row changes too fast to compute (" +
                                      FourDigits(fastest) + " per minute) for this patient."};
    }
  }
  return std::nullopt;
}

}  // namespace

// Zero, negative and NaN values set their field's bit but add no text; only a height or weight
// above its maximum adds a sentence. Age has no maximum here, hence the separate test for
// infinity, and an age of 0 passes.
std::optional<PatientRefusal> CheckPatientNumbers(const PatientRecord& p) {
  unsigned fields = 0;
  std::string reason;
  if (!(p.heightMetres > 0)) fields |= kHeightField;
  if (p.heightMetres > kMaxHeightMetres) {
    fields |= kHeightField;
    reason += "Height is in metres, for example 1.75.";
  }
  if (!(p.weightKg > 0)) fields |= kWeightField;
  if (p.weightKg > kMaxWeightKg) {
    fields |= kWeightField;
    if (!reason.empty()) reason += ' ';
    reason += "Weight is in kilograms, at most " + FourDigits(kMaxWeightKg) + ".";
  }
  if (!(p.ageYears >= 0) || std::isinf(p.ageYears)) fields |= kAgeField;
  if (fields == 0) return std::nullopt;
  return PatientRefusal{fields, reason};
}

std::optional<PatientRefusal> CheckPatientFitsModels(const PatientRecord& patient,
                                                     std::span<const ModelChoice> models) {
  for (const ModelChoice& choice : models) {
    // Going first, this reports an impossible body mass as such, before any parameters are derived
    // from the patient.
    if (auto refusal = BodySizeRefusal(choice, patient)) return refusal;
    if (auto refusal = ParameterRefusal(choice, patient)) return refusal;
  }
  return std::nullopt;
}

std::optional<PatientRefusal> CheckPatient(const PatientRecord& patient,
                                           std::span<const ModelChoice> models) {
  // The formulas behind the model checks divide by height, so they run only once the plain numbers
  // have passed.
  if (auto refusal = CheckPatientNumbers(patient)) return refusal;
  return CheckPatientFitsModels(patient, models);
}

// Gershgorin's bound on the system in drug amounts: the central compartment loses at
// k10 + k12 + k13 + k1e and gains back at most k12 + k13; each peripheral one at twice its
// return rate; the effect site at twice ke0.
double FastestRatePerMinute(const ModelParameters& m) {
  // k12 and k13 count twice, as loss and as gain; the last term is k1e. With k10 = 0.4, k12 = 0.3,
  // k13 = 0.2 and ke0 = 0.5 this is 0.4 + 1.0 + 0.00005 = 1.40005, above the effect site's 1.0.
  const double central = m.k10 + 2 * (m.k12 + m.k13) + m.ke0 * 0.0001;
  return std::max({central, 2 * m.k21, 2 * m.k31, 2 * m.ke0});
}

}  // namespace velmora
