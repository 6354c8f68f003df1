// What the main window's edits share in reading what the user typed.
#pragma once

#include <QString>
#include <QStringView>
#include <Qt>
#include <algorithm>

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

// A body-size number: as ReadTypedNumber, and not a number when no digit comes before the
// exponent. The rule reads "e5" as 0, which no one types for a height, a weight or an age.
inline NumberReading ReadTypedMeasure(const QString& text) {
  const qsizetype exponent = text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
  const QStringView mantissa = QStringView(text).left(exponent < 0 ? text.size() : exponent);
  if (!std::any_of(mantissa.begin(), mantissa.end(),
                   [](QChar c) { return c >= u'0' && c <= u'9'; })) {
    return {.kind = NumberReading::Kind::NotANumber};
  }
  return ReadTypedNumber(text);
}

}  // namespace velmora
