#include "platform/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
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
  const QRect frame = window->frameGeometry();
  // A window that fits is left alone: while the window system frames it, its position may
  // read as the inside's for a moment, and moving it then would shift it by the frame.
  if (area.isEmpty() || area.contains(frame)) return;
  window->move(FitOnArea(frame, area));
}

// Fits the window at its first show and again as the window manager frames it: until then
// its frame is only its inside, and the frame's size arrives some time after the show.
class Placement : public QObject {
 public:
  Placement(QWidget* window, const QPoint& designed)
      : QObject(window), window_(window), designed_(designed) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && !shown_) {
      shown_ = true;
      FitWindow(window_, designed_);
      for (const int ms : {0, 100, 500}) {
        QTimer::singleShot(ms, this, [this] { FitWindow(window_, designed_); });
      }
      QTimer::singleShot(600, this, [this] {
        window_->removeEventFilter(this);
        deleteLater();
      });
    } else if (shown_ && event->type() == QEvent::Resize) {
      FitWindow(window_, designed_);
    }
    return false;
  }

 private:
  QWidget* window_;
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
