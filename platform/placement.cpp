#include "platform/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace velmora {

namespace {

int FitSpan(int start, int length, int areaStart, int areaLength) {
  return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

QRect AvailableAreaAt(const QWidget* window, const QPoint& point) {
  const QScreen* screen = QGuiApplication::screenAt(point);
  if (screen == nullptr) screen = window->screen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

void FitWindow(QWidget* window, const QPoint& anchor) {
  const QRect area = AvailableAreaAt(window, anchor);
  if (area.isEmpty()) return;
  const QPoint fitted = FitOnArea(window->frameGeometry(), area);
  if (fitted != window->pos()) window->move(fitted);
}

// Fits the window at its first show and again once its frame is known: before the window
// manager has framed it, its frame is only its inside.
class Placement : public QObject {
 public:
  Placement(QWidget* window, const QPoint& designed) : QObject(window), designed_(designed) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = static_cast<QWidget*>(watched);
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || (shown_ && (type == QEvent::Move || type == QEvent::Resize))) {
      shown_ = true;
      FitWindow(window, designed_);
      if (window->frameGeometry().size() != window->size()) {
        window->removeEventFilter(this);
        deleteLater();
      }
    }
    return false;
  }

 private:
  QPoint designed_;
  bool shown_ = false;
};

}  // namespace

QPoint FitOnArea(const QRect& frame, const QRect& area) {
  return {FitSpan(frame.x(), frame.width(), area.x(), area.width()),
          FitSpan(frame.y(), frame.height(), area.y(), area.height())};
}

void PlaceAtDesignedPosition(QWidget* window, const QPoint& designed) {
  window->move(designed);
  FitWindow(window, designed);
  new Placement(window, designed);
}

}  // namespace velmora
