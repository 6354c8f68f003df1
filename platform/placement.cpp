#include "platform/placement.h"

#include <QElapsedTimer>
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

// Where the window's frame belongs: its designed place, moved onto the area if it does not
// fit there. Worked out from the design each time, never from where the window now is: while
// the window manager frames it, the window passes through places of no meaning (the corner
// of the screen, its inside where its frame will be).
QPoint Target(const QWidget* window, const QPoint& designed) {
  const QRect area = AvailableAreaAt(window, designed);
  if (area.isEmpty()) return designed;
  const QSize size = window->frameGeometry().size().grownBy(RoundingRoom(window));
  return FitOnArea(QRect(designed, size), area);
}

// Moves the window where it belongs; true when it was there already.
bool PutInPlace(QWidget* window, const QPoint& designed) {
  const QPoint target = Target(window, designed);
  if (window->frameGeometry().topLeft() == target) return true;
  window->move(target);
  return false;
}

bool Framed(const QWidget* window) {
  return window->frameGeometry() != window->geometry();
}

// Puts the window in place at its first show, and again while it reaches the screen and the
// window manager frames it: until then its frame is only its inside, and the frame's size
// arrives some time later. A window shown from inside a modal loop (the main window opens the
// disclaimer from its show) reaches the screen only when that loop ends, so the looks are
// counted from its first exposure, not from its show. They end once the window is framed and
// in place (where nothing frames windows, in place for a while), and from then on the window
// stays where the user puts it.
class Placement : public QObject {
 public:
  Placement(QWidget* window, const QPoint& designed)
      : QObject(window), window_(window), designed_(designed) {
    setObjectName(QString::fromLatin1(kPlacementObjectName));
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show && !shown_) {
      shown_ = true;
      PutInPlace(window_, designed_);
      if (QWindow* handle = window_->windowHandle()) handle->installEventFilter(this);
    } else if (watched != window_ && event->type() == QEvent::Expose && !exposed_ &&
               window_->windowHandle()->isExposed()) {
      exposed_ = true;
      sinceExposed_.start();
      look();
    }
    return false;
  }

 private:
  static constexpr int kLookMs = 100;
  static constexpr int kUnframedMs = 1000;  // a screen where nothing frames windows
  static constexpr int kGiveUpMs = 3000;

  void look() {
    const bool inPlace = PutInPlace(window_, designed_);
    const qint64 elapsed = sinceExposed_.elapsed();
    if ((inPlace && (Framed(window_) || elapsed >= kUnframedMs)) || elapsed >= kGiveUpMs) {
      finish();
      return;
    }
    QTimer::singleShot(kLookMs, this, [this] { look(); });
  }

  void finish() {
    window_->removeEventFilter(this);
    if (QWindow* handle = window_->windowHandle()) handle->removeEventFilter(this);
    deleteLater();
  }

  QWidget* window_;
  QPoint designed_;
  QElapsedTimer sinceExposed_;
  bool shown_ = false;
  bool exposed_ = false;
};

}  // namespace

QPoint FitOnArea(const QRect& frame, const QRect& area) {
  return {FitSpan(frame.x(), frame.width(), area.x(), area.width()),
          FitSpan(frame.y(), frame.height(), area.y(), area.height())};
}

std::optional<QPoint> BesideFrame(const QRect& occupied, const QSize& size, const QRect& area) {
  const int level = FitSpan(occupied.y(), size.height(), area.y(), area.height());
  const int aligned = FitSpan(occupied.x(), size.width(), area.x(), area.width());
  const QPoint sides[] = {
      {occupied.left() - size.width(), level},
      {occupied.right() + 1, level},
      {aligned, occupied.bottom() + 1},
      {aligned, occupied.top() - size.height()},
  };
  for (const QPoint& side : sides) {
    if (area.contains(QRect(side, size))) return side;
  }
  return std::nullopt;
}

void PlaceAtDesignedPosition(QWidget* window, const QPoint& designed) {
  window->move(designed);
  PutInPlace(window, designed);
  new Placement(window, designed);
}

}  // namespace velmora
