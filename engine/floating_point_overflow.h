// The engine's one error that the layers above it catch by name. Standard library only, so
// that a layer may name it without linking the engine.
#pragma once

#include <stdexcept>

namespace velmora {

// Raised where the arithmetic leaves the double range; the programs' generic error report
// shows its message followed by a full stop.
class FloatingPointOverflow : public std::runtime_error {
 public:
  FloatingPointOverflow() : std::runtime_error("Floating point overflow") {}
};

}  // namespace velmora
