// Notification-area icons on QSystemTrayIcon, keyed like the shell's records by window and id.
#include "platform/tray.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <map>
#include <utility>

#include "platform/real_services.h"
#include "platform/services.h"

namespace velmora {

// Registers the type number with Qt on the first call and keeps it, so each posted event and each
// receiver comparing against it sees the same value.
QEvent::Type TrayCallbackEvent::eventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

namespace {

using TrayKey = std::pair<const QWidget*, std::uint32_t>;

// An icon is owned by its window and can be deleted without passing through here. Its QPointer
// then turns null while the map entry stays, so both callers below check the pointer as well as
// the key.
std::map<TrayKey, QPointer<QSystemTrayIcon>>& trayIcons() {
  static std::map<TrayKey, QPointer<QSystemTrayIcon>> icons;
  return icons;
}

std::uint32_t MouseMessage(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return kMouseLeftDown;
    case QSystemTrayIcon::Context:
      return kMouseRightDown;
    case QSystemTrayIcon::DoubleClick:
      return kMouseLeftDoubleClick;
    case QSystemTrayIcon::MiddleClick:
      return kMouseMiddleDown;
    // Zero stands for no message: the activation handler posts nothing for it.
    default:
      return 0;
  }
}

}  // namespace

bool ShellTrayAdd(const TrayIconData& data) {
  if (!data.hWnd || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
  auto& icons = trayIcons();
  const TrayKey key{data.hWnd, data.uID};
  if (auto found = icons.find(key); found != icons.end()) {
    if (found->second) return false;  // already there, as the shell would answer
    // The icon went with its window, and the same address and id are in use again; the dead entry
    // must not block the new icon.
    icons.erase(found);
  }
  // Owned by the window, so it cannot outlive the receiver of its callback.
  auto* icon = new QSystemTrayIcon(data.hWnd);
  if (data.uFlags & kTrayFlagIcon) icon->setIcon(data.hIcon);
  if (data.uFlags & kTrayFlagTip) icon->setToolTip(data.szTip.left(kTrayTipMaxChars));
  if (data.uFlags & kTrayFlagMessage) {
    // Copied out because the handler runs long after the caller's record may be gone.
    const std::uint32_t message = data.uCallbackMessage;
    const std::uint32_t id = data.uID;
    QPointer<QWidget> window = data.hWnd;
    QObject::connect(icon, &QSystemTrayIcon::activated,
                     [window, message, id](QSystemTrayIcon::ActivationReason reason) {
                       const std::uint32_t mouse = MouseMessage(reason);
                       if (!window || mouse == 0) return;
                       // The event carries the id in wParam and the mouse message in lParam. Qt
                       // takes ownership of it and delivers it later from the event loop.
                       QCoreApplication::postEvent(window,
                                                   new TrayCallbackEvent(message, id, mouse));
                     });
  }
  icon->show();
  icons[key] = icon;
  return true;
}

bool ShellTrayDelete(const TrayIconData& data) {
  auto& icons = trayIcons();
  auto found = icons.find({data.hWnd, data.uID});
  if (found == icons.end()) return false;
  // Taken before the erase, which invalidates the iterator.
  QPointer<QSystemTrayIcon> icon = found->second;
  icons.erase(found);
  if (!icon) return false;
  icon->hide();
  delete icon.data();
  return true;
}

}  // namespace velmora
