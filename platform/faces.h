// The light faces the designed windows were drawn for. Their texts carry fixed colours (black,
// maroon, green, the accents) chosen for a light window face; on a dark desktop theme those
// texts would be lost, so the designed windows keep light faces while the rest of the desktop,
// the boxes and dialogs included, follows its theme.
#pragma once

#include <QPalette>
#include <QWidget>

namespace velmora {

// Light window and button faces, white edits, black texts, with the matching disabled and
// selection colours: the palette Qt gives a desktop that sets none.
QPalette DesignedFaces();

// Gives a designed window, and every control on it, the designed faces.
void UseDesignedFaces(QWidget* window);

// How far two colours stand apart, from 1 (the same) to 21 (black and white), as WCAG
// measures it: texts want 4.5, lines and marks 3.
double ContrastRatio(const QColor& a, const QColor& b);

// Of the two, the colour that stands out more from `face`.
QColor MoreContrasting(const QColor& face, const QColor& first, const QColor& second);

// `ink` laid over `face` with the given share (0 to 1) of ink, opaque.
QColor Blend(const QColor& ink, const QColor& face, double share);

}  // namespace velmora
