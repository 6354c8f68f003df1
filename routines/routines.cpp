/*
 * Passes message boxes and tray requests on to the services object; tray results are dropped, so
 * callers cannot tell whether an icon appeared.
 */
#include "routines/routines.h"

namespace velmora {

MsgResult ShowMessageBox(const QString& text, const QString& caption, MsgButtons buttons) {
  return services().messageBox(text, caption, buttons, MsgIcon::None);
}

void AddTrayIcon(const TrayIconData& data) {
  TrayIconData copy = data;
  (void)services().trayAdd(copy);
}

void DeleteTrayIcon(const TrayIconData& data) {
  TrayIconData copy = data;
  (void)services().trayDelete(copy);
}

}  // namespace velmora
