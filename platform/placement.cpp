#include "platform/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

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

// At a fractional scale the area and the frame are device pixels rounded to logical ones,
// each either way, so the frame's far edges may lie more than a logical pixel beyond where
// they read (a 150 % screen's bottom edge two device pixels off). The fit keeps two logical
// pixels more room there.
QMargins RoundingRoom(const QWidget* window) {
  const qreal ratio = window->devicePixelRatioF();
  const int room = ratio == std::floor(ratio) ? 0 : 2;
  return {0, 0, room, room};
}

void FitWindow(QWidget* window, const QPoint& anchor) {
  const QRect area = AvailableAreaAt(window, anchor);
  const QRect frame = window->frameGeometry().marginsAdded(RoundingRoom(window));
  // A window that fits is left alone: while the window system frames it, its position may
  // read as the inside's for a moment, and moving it then would shift it by the frame.
  if (area.isEmpty() || area.contains(frame)) return;
  window->move(FitOnArea(frame, area));
}

bool Framed(const QWidget* window) {
  return window->frameGeometry() != window->geometry();
}

// Fits the window at its first show, and again while it reaches the screen and the window
// manager frames it: until then its frame is only its inside, and the frame's size arrives
// some time later. A window shown from inside a modal loop (the main window opens the
// disclaimer from its show) reaches the screen only when that loop ends, so the looks are
// counted from its first exposure, not from the show, and go on until it is framed.
class Placement : public QObject {
 public:
  Placement(QWidget* window, const QPoint& designed)
      : QObject(window), window_(window), designed_(designed) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_) {
      onWindowEvent(event->type());
    } else if (event->type() == QEvent::Expose && !exposed_ && window_->windowHandle() &&
               window_->windowHandle()->isExposed()) {
      exposed_ = true;
      for (const int ms : {0, 100, 500}) {
        QTimer::singleShot(ms, this, [this] { FitWindow(window_, designed_); });
      }
      QTimer::singleShot(kSettleMs, this, [this] { lookUntilFramed(kSettleMs); });
    }
    return false;
  }

 private:
  // Where no window manager frames windows, the looks end after this long.
  static constexpr int kGiveUpMs = 3000;
  static constexpr int kSettleMs = 600;
  static constexpr int kLookMs = 250;

  void onWindowEvent(QEvent::Type type) {
    if (type == QEvent::Show && !shown_) {
      shown_ = true;
      FitWindow(window_, designed_);
      if (QWindow* handle = window_->windowHandle()) handle->installEventFilter(this);
    } else if (shown_ && (type == QEvent::Resize || type == QEvent::Move)) {
      FitWindow(window_, designed_);
    }
  }

  void lookUntilFramed(int elapsedMs) {
    FitWindow(window_, designed_);
    if (Framed(window_) || elapsedMs >= kGiveUpMs) {
      finish();
      return;
    }
    QTimer::singleShot(kLookMs, this, [this, elapsedMs] { lookUntilFramed(elapsedMs + kLookMs); });
  }

  void finish() {
    window_->removeEventFilter(this);
    if (QWindow* handle = window_->windowHandle()) handle->removeEventFilter(this);
    deleteLater();
  }

  QWidget* window_;
  QPoint designed_;
  bool shown_ = false;
  bool exposed_ = false;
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
