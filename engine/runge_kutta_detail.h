// Engine-internal: the integrator with the compartment system itself, so that the model tick
// calls its derivative directly instead of through std::function.
#pragma once

#include "engine/engine.h"

namespace velmora::detail {

// Same behaviour as velmora::RungeKuttaSystem.
IntegrationError RungeKuttaSystem(int numEquations, const StateVector& initialValues,
                                  const CompartmentSystem& system, double lowerLimit,
                                  double upperLimit, int numResults, int numIntervals,
                                  ResultsTable results);

}  // namespace velmora::detail
