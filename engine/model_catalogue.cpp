// Which variants a model runs, and each variant's parameters.
#include <array>

#include "engine/drug_kinetics.h"
#include "engine/engine.h"

namespace velmora {

// This count bounds the variant index the functions below accept for a lean-body-mass model; the
// other models have a single parameter set, at index 0.
std::size_t VariantCount(DrugModel model) {
  return TakesLbmVariant(model) ? kLbmVariants.size() : 1;
}

// The index follows the order of kLbmVariants, so the names, the titles and that array must be
// reordered together. For a lean-body-mass model, at() throws std::out_of_range on an index past
// the end; for the others the index is ignored.
std::string_view VariantName(DrugModel model, std::size_t variant) {
  static constexpr std::array<std::string_view, 3> kLbmNames = {"james", "hume", "janmahasatian"};
  return TakesLbmVariant(model) ? kLbmNames.at(variant) : "eleveld";
}

std::string_view VariantTitle(DrugModel model, std::size_t variant) {
  static constexpr std::array<std::string_view, 3> kLbmTitles = {"James", "Hume", "Janmahasatian"};
  return TakesLbmVariant(model) ? kLbmTitles.at(variant) : "Eleveld";
}

VolumesAndClearances VariantVolumesAndClearances(const ModelChoice& choice, std::size_t variant,
                                                 const PatientRecord& patient) {
  const PatientRecord& p = patient;
  switch (choice.model) {
    case DrugModel::Schnider:
      return SchniderVolumesAndClearances(p.ageYears, p.heightMetres, p.weightKg,
                                          LbmForVariant(kLbmVariants.at(variant), p));
    case DrugModel::Minto:
      return MintoVolumesAndClearances(p.ageYears, LbmForVariant(kLbmVariants.at(variant), p));
    case DrugModel::EleveldPropofol:
      return EleveldPropofol(p, choice.eleveldPropofol);
    case DrugModel::EleveldRemifentanil:
      return EleveldRemifentanil(p);
  }
  // Reached only when the model matches none of the four cases.
  return {};
}

std::array<NamedParameter, 7> NamedParameters(const VolumesAndClearances& m) {
  return {{{"V1", m.V1},
           {"V2", m.V2},
           {"V3", m.V3},
           {"CL1", m.CL1},
           {"CL2", m.CL2},
           {"CL3", m.CL3},
           {"ke0", m.ke0}}};
}

std::vector<NamedParameter> NonPositiveParameters(const VolumesAndClearances& model) {
  std::vector<NamedParameter> out;
  for (const NamedParameter& parameter : NamedParameters(model)) {
    // Written as a negation so that NaN, which fails every comparison, is listed along with zero
    // and negative values.
    if (!(parameter.value > 0)) out.push_back(parameter);
  }
  return out;
}

ModelParameters VariantModelParameters(const ModelChoice& choice, std::size_t variant,
                                       const PatientRecord& patient) {
  return RateConstants(VariantVolumesAndClearances(choice, variant, patient));
}

// The enumerators count from 1 and the indices from 0, so value 2 becomes index 1. A value of 0
// would wrap to the largest size_t, which at() rejects. The bare model converts to a ModelChoice,
// which selects the overload above.
ModelParameters VariantModelParameters(DrugModel model, LbmVariant variant,
                                       const PatientRecord& patient) {
  return VariantModelParameters(model, static_cast<std::size_t>(variant) - 1, patient);
}

}  // namespace velmora
