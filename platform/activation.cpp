/*
 * Brings Qt's active window and the window system's focus back into step: the function corrects
 * Qt's side alone, the guard object asks the window system when destroyed.
 */
#include "platform/activation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>

namespace velmora {

void ResumeActivation(QWidget* window) {
  const QWindow* handle = window->windowHandle();
  // The handle is null until the native window exists.
  if (handle == nullptr || QGuiApplication::focusWindow() != handle) return;
  if (QApplication::activeWindow() == window) return;
  // Asking the window system (activateWindow) changes nothing: it has the focus there already.
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  QApplication::setActiveWindow(window);
  QT_WARNING_POP
}

ActivationReturn::ActivationReturn(QWidget* owner)
    : previous_(QApplication::activeWindow() ? QApplication::activeWindow()
                : owner                      ? owner->window()
                                             : nullptr) {}

// The QPointer reads null if the remembered window was deleted meanwhile.
ActivationReturn::~ActivationReturn() {
  QWidget* window = previous_.data();
  if (window == nullptr || !window->isVisible() || window->isMinimized()) return;
  const QWidget* active = QApplication::activeWindow();
  // An active window that is already hidden does not block the return.
  if (active == window || (active != nullptr && active->isVisible())) return;
  window->activateWindow();
}

}  // namespace velmora
