// The tray callback: the real tray add posts this event to the record's window on a mouse
// action, with the mouse message (513 left press, 516 right press, ...) in lParam.
#pragma once

#include <QEvent>
#include <cstdint>

namespace velmora {

class TrayCallbackEvent : public QEvent {
 public:
  static QEvent::Type eventType();
  TrayCallbackEvent(std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam)
      : QEvent(eventType()), message(message), wParam(wParam), lParam(lParam) {}
  std::uint32_t message;
  std::uintptr_t wParam;
  std::uintptr_t lParam;
};

}  // namespace velmora
