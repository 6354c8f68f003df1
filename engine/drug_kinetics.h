// What the engine knows of each drug: its name, its models, and the units its rate and
// concentrations are given in. The two programs, velmora-sim and the tests read these facts
// here and nowhere else.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>

#include "engine/engine.h"

namespace velmora {

enum class Drug { Propofol, Remifentanil };

// A model the engine can run. One that takes a lean-body-mass variant is run once per variant
// (James, Hume, Janmahasatian); one that does not brings its own body-size measure.
struct ModelDescription {
  DrugModel model;
  std::string_view name;  // as the programs show it: "Schnider"
  bool takesLbmVariant;
  std::string_view key;  // lower case, as velmora-sim and the case record name it: "schnider"
};

inline constexpr std::array<ModelDescription, 4> kModelDescriptions = {{
    {DrugModel::Schnider, "Schnider", true, "schnider"},
    {DrugModel::Minto, "Minto", true, "minto"},
    {DrugModel::EleveldPropofol, "Eleveld", false, "eleveld"},
    {DrugModel::EleveldRemifentanil, "Eleveld", false, "eleveld"},
}};

constexpr const ModelDescription& DescribeModel(DrugModel model) {
  for (const ModelDescription& description : kModelDescriptions) {
    if (description.model == model) return description;
  }
  return kModelDescriptions[0];  // unreachable: every model has a row
}

// Whether the model runs once per lean-body-mass variant: asked here, never by naming models.
constexpr bool TakesLbmVariant(DrugModel model) {
  return DescribeModel(model).takesLbmVariant;
}

struct DrugKinetics {
  Drug drug;
  std::string_view name;  // lower case, as velmora-sim takes it
  DrugModel defaultModel;
  std::span<const DrugModel> otherModels;  // the models a user may choose instead
  // The model's input is rate x weight x this factor, in drug mass per minute.
  double ratePerMinuteFactor;
  std::string_view rateUnit;           // per kilogram of body weight
  std::string_view concentrationUnit;  // the engine's mass per litre, shown per millilitre
  std::string_view doseUnit;           // the drug mass of a bolus: the rate's mass
};

inline constexpr std::array<DrugModel, 1> kOtherPropofolModels = {DrugModel::EleveldPropofol};
inline constexpr std::array<DrugModel, 1> kOtherRemifentanilModels = {
    DrugModel::EleveldRemifentanil};

// In the order of Drug.
inline constexpr std::array<DrugKinetics, 2> kDrugKinetics = {{
    {Drug::Propofol, "propofol", DrugModel::Schnider, kOtherPropofolModels, 1.0 / 60.0, "mg/kg/hr",
     "mcg/ml", "mg"},
    {Drug::Remifentanil, "remifentanil", DrugModel::Minto, kOtherRemifentanilModels, 1.0,
     "mcg/kg/min", "ng/ml", "mcg"},
}};

constexpr const DrugKinetics& KineticsOf(Drug drug) {
  return kDrugKinetics[static_cast<std::size_t>(drug)];
}
static_assert(KineticsOf(Drug::Propofol).drug == Drug::Propofol &&
              KineticsOf(Drug::Remifentanil).drug == Drug::Remifentanil);

// The minutes in the rate unit's time, of which ratePerMinuteFactor is the inverse: 60 for a
// rate per hour, 1 for one per minute. Whole, so that times converted with it stay exact.
inline double MinutesPerRateUnit(double ratePerMinuteFactor) {
  return std::round(1 / ratePerMinuteFactor);
}

// The drug of that name, or nullptr.
constexpr const DrugKinetics* FindDrugKinetics(std::string_view name) {
  for (const DrugKinetics& kinetics : kDrugKinetics) {
    if (kinetics.name == name) return &kinetics;
  }
  return nullptr;
}

}  // namespace velmora
