#include "profiles/icons.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a global function, so it is called outside the namespace.
static void InitIconsResource() {
  Q_INIT_RESOURCE(icons);
}

namespace velmora {

void InitProfileIcons() {
  static const bool done = (InitIconsResource(), true);
  (void)done;
}

}  // namespace velmora
