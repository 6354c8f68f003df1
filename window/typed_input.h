// What the main window's edits share in reading what the user typed.
#pragma once

#include <QString>
#include <QStringView>
#include <Qt>
#include <algorithm>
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

// A body-size number: as ReadTypedNumber, and nothing when no digit comes before the exponent.
// The rule reads "e5" as 0, which no one types for a height, a weight or an age.
inline std::optional<double> ReadTypedMeasure(const QString& text) {
  const qsizetype exponent = text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
  const QStringView mantissa = QStringView(text).left(exponent < 0 ? text.size() : exponent);
  if (!std::any_of(mantissa.begin(), mantissa.end(),
                   [](QChar c) { return c >= u'0' && c <= u'9'; })) {
    return std::nullopt;
  }
  return ReadTypedNumber(text);
}

}  // namespace velmora
