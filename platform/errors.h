// Errors that escape handlers and reach the generic error report, which shows the message
// followed by a full stop, the application title as caption, a stop icon and OK.
#pragma once

#include <stdexcept>
#include <string>

#include "engine/floating_point_overflow.h"  // header only: the platform links no engine

namespace velmora {

// A failed file close at Abort: "I/O error <code>".
class InOutError : public std::runtime_error {
 public:
  explicit InOutError(int code)
      : std::runtime_error("I/O error " + std::to_string(code)), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace velmora
