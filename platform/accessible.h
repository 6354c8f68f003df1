// Names for screen readers where a control's own text does not say what it is.
#pragma once

#include <QLabel>
#include <QString>

namespace velmora {

// The label reads as "<what> <its text> <unit>" ("James plasma 2.23 ng/ml"), kept up to date
// as its text changes.
void SetReadingName(QLabel* label, const QString& what, const QString& unit);

}  // namespace velmora
