// Engine-internal: the integrator with a plain function pointer, so that the model tick calls
// its derivative function directly instead of through std::function.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace velmora::detail {

using DerivativePointer = void (*)(const StateVector& input, StateVector& output);

// Same behaviour as velmora::RungeKuttaSystem.
void RungeKuttaSystem(int numEquations, const StateVector& initialValues,
                      DerivativePointer derivatives, double lowerLimit, double upperLimit,
                      int numResults, int numIntervals, ResultsTable results,
                      std::uint8_t& errorCode);

}  // namespace velmora::detail
