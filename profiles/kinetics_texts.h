// The part of a profile that follows from its drug's kinetics: the model, the rate factor and
// the texts that name the model or the units. Private to the profiles.
#pragma once

#include "profiles/drug_profile.h"

namespace velmora {

void ApplyDrugKinetics(Drug drug, DrugProfile& profile);

}  // namespace velmora
