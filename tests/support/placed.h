// Waiting for a designed window to settle where it belongs: PlaceAtDesignedPosition looks at it
// again while the window system frames it, and only then leaves it where the user puts it.
#pragma once

#include <QTest>
#include <QWidget>

#include "platform/placement.h"

namespace velmora::testing {

// The window is on the screen and its placement has stopped looking; false if either has not
// happened within `timeoutMs`.
inline bool WaitUntilPlaced(QWidget& window, int timeoutMs = 10000) {
  const auto looking = [&] {
    return window.findChild<QObject*>(QString::fromLatin1(kPlacementObjectName),
                                      Qt::FindDirectChildrenOnly) != nullptr;
  };
  return QTest::qWaitForWindowExposed(&window, timeoutMs) &&
         QTest::qWaitFor([&] { return !looking(); }, timeoutMs);
}

}  // namespace velmora::testing
