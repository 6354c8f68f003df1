// Keeping a window active across a hide and a show that follow each other at once.
#pragma once

#include <QWidget>

namespace velmora {

// Hiding the active window makes Qt forget its activation, while the desktop's keyboard focus
// stays on it until the window system reports otherwise. Shown again before that report, the
// window gets the focus back from the window system, Qt takes that for no change, and the window
// stays inactive for good: keys still arrive, but no control has the focus, Tab moves none and a
// screen reader sees no active window. Called from a window's show, this makes the window active
// again where the focus is still its own; otherwise it does nothing.
void ResumeActivation(QWidget* window);

}  // namespace velmora
