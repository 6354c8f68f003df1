// The shared routines below the main window: the application-modal message box and the
// notification-area icon's add and delete.
#pragma once

#include <QString>

#include "platform/services.h"

namespace velmora {

MsgResult ShowMessageBox(const QString& text, const QString& caption, MsgButtons buttons);
// How many of ShowMessageBox's boxes are open now, nested ones counted: a box that would open on
// top of another waits.
int MessageBoxesOpen();
void AddTrayIcon(const TrayIconData& data);     // the shell's result is ignored
void DeleteTrayIcon(const TrayIconData& data);  // likewise

}  // namespace velmora
