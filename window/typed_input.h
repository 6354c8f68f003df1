// What the main window's edits share in reading what the user typed.
#pragma once

#include <QString>
#include <Qt>
#include <optional>

#include "engine/number_rule.h"

namespace velmora {

// Return, the keypad's Enter, or a bare carriage return.
inline bool IsEnterKey(int key) {
  return key == '\r' || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The number a text holds under the number rule, or nothing when it breaks the rule. A value
// beyond the double range cannot be stored and throws FloatingPointOverflow.
inline std::optional<double> ReadTypedNumber(const QString& text) {
  const ParsedNumber parsed = ParseNumber(text.toStdString());
  if (parsed.errorPos != 0) return std::nullopt;
  return StoreAsDouble(parsed.value);
}

}  // namespace velmora
