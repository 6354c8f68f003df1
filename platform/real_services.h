// The real tone and tray services, each defined beside its own dependency (ALSA, the tray
// icons) and installed by RealServices(). Private to platform/: one declaration for the
// definers and the caller, so that a changed signature fails to compile instead of linking.
#pragma once

#include "platform/services.h"

namespace velmora {

bool PlayTone(unsigned frequencyHz, unsigned durationMs);
bool ShellTrayAdd(const TrayIconData& data);
bool ShellTrayDelete(const TrayIconData& data);

}  // namespace velmora
