/*
 * Passes message boxes and tray icon changes on to the services, counting the boxes still open.
 */
#include "routines/routines.h"

namespace velmora {

namespace {
int boxesOpen = 0;
}  // namespace

MsgResult ShowMessageBox(const QString& text, const QString& caption, MsgButtons buttons) {
  // Counts down on return or exception alike; a box opened inside another makes 2.
  struct Open {
    Open() { ++boxesOpen; }
    ~Open() { --boxesOpen; }
  } open;
  return services().messageBox(text, caption, buttons, MsgIcon::None);
}

int MessageBoxesOpen() {
  return boxesOpen;
}

void AddTrayIcon(const TrayIconData& data) {
  // The service gets a local copy, not the caller's const record.
  TrayIconData copy = data;
  (void)services().trayAdd(copy);
}

void DeleteTrayIcon(const TrayIconData& data) {
  TrayIconData copy = data;
  (void)services().trayDelete(copy);
}

}  // namespace velmora
