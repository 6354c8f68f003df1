/*
 * Copies a drug's default model, rate factor and units from its kinetics record into a profile,
 * and builds the texts that quote them. Each profile maker calls it on a fresh profile and then
 * sets the remaining fields itself.
 */
#include "profiles/kinetics_texts.h"

namespace velmora {

namespace {

QString Text(std::string_view text) {
  // The length is passed along because a string view need not end in a zero byte.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "mcg/ml" is shown as "( mcg / ml )" beside the concentrations.
QString SpacedUnit(std::string_view unit) {
  return "( " + Text(unit).replace('/', " / ") + " )";
}

}  // namespace

void ApplyDrugKinetics(Drug drug, DrugProfile& p) {
  const DrugKinetics& kinetics = KineticsOf(drug);
  const QString modelName = Text(DescribeModel(kinetics.defaultModel).name);
  p.drug = drug;
  p.model = kinetics.defaultModel;
  p.ratePerMinuteFactor = kinetics.ratePerMinuteFactor;
  p.modelLabelText = modelName + " model with variable lean body mass algorithms.";
  // The unit "mg/kg/hr" becomes " mg/kg/hr.", ready to follow a number.
  p.rateTextSuffix = " " + Text(kinetics.rateUnit) + ".";
  p.concentrationUnitText = SpacedUnit(kinetics.concentrationUnit);
  p.concentrationUnit = Text(kinetics.concentrationUnit);
  p.rateUnit = Text(kinetics.rateUnit);
  p.doseUnit = Text(kinetics.doseUnit);
  p.disclaimerLine40 = "Model: " + modelName + " " + Text(kinetics.name) +
                       " model; its sources and those of the three equations are in the guide.";
}

}  // namespace velmora
