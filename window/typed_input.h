// What the main window's edits share in reading what the user typed.
#pragma once

#include <QString>
#include <Qt>

#include "engine/number_rule.h"

namespace velmora {

// Return, the keypad's Enter, or a bare carriage return.
inline bool IsEnterKey(int key) {
  return key == '\r' || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// What a text holds under the number rule: a number, not a number, or one beyond the double
// range. Each edit says what a refusal means; nothing is thrown.
inline NumberReading ReadTypedNumber(const QString& text) {
  return ReadNumber(text.toStdString());
}

}  // namespace velmora
