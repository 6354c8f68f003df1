// A rate or a bolus as it is typed: in the drug's own unit, or as the pump and the syringe show
// it, a rate in ml/h ("42 ml/h", "42ml/h") and a bolus in ml ("5 ml"), converted at the syringe's
// concentration. The number follows the number rule (engine/number_rule.h); the unit, when
// given, ends the text, any blanks before it.
#pragma once

#include <optional>
#include <string_view>

#include "engine/drug_kinetics.h"

namespace velmora {

enum class TypedUnit { DrugUnit, MlPerHour, Ml };

struct TypedEntry {
  double typed = 0;  // the number as typed
  TypedUnit unit = TypedUnit::DrugUnit;
  std::string_view unitText;  // "ml/h", "ml", or the drug's rate or dose unit
  // In the drug's unit: its rate unit (mg/kg/hr, mcg/kg/min) or its dose unit (mg, mcg).
  double value = 0;
};

enum class TypedEntryError {
  None,
  NotANumber,       // errorPos says where the number rule stopped
  BeyondRange,      // the number, or what it converts to, is beyond the range of a double
  NoConcentration,  // a volume typed with a syringe concentration not above 0
  NoWeight,         // ml/h typed with a weight not above 0
};

struct TypedEntryReading {
  std::optional<TypedEntry> entry;
  TypedEntryError error = TypedEntryError::None;
  int errorPos = 0;  // 1-based in the whole text, as ParseNumber counts
};

// A rate: in the drug's rate unit, or in ml/h of a syringe of `concentrationPerMl` (mg/ml or
// mcg/ml) for a patient of `weightKg`. "42 ml/h" of propofol 10 mg/ml for 70 kg is 6 mg/kg/hr.
TypedEntryReading ReadTypedRate(std::string_view text, double concentrationPerMl, double weightKg,
                                const DrugKinetics& drug);

// A bolus: in the drug's dose unit, or in ml of the syringe. "5 ml" of 10 mg/ml is 50 mg.
TypedEntryReading ReadTypedBolus(std::string_view text, double concentrationPerMl,
                                 const DrugKinetics& drug);

}  // namespace velmora
