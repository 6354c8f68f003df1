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

}  // namespace velmora
