// A timer whose worker thread waits the interval and hands each tick to the GUI thread, then
// blocks until the handler has returned: ticks never overlap or queue, and the next tick comes
// one full interval after the previous handler ended. Enabling restarts the interval; nothing
// is delivered after disabling; an exception escaping the handler goes to the generic error
// report, as one from any other handler does, and the next tick waits until its box is closed.
// Handed-over ticks are served wherever the GUI thread dispatches events, modal loops included.
#pragma once

#include <QObject>
#include <QThread>
#include <cstdint>
#include <functional>
#include <memory>

namespace velmora {

class TTimerThread;

class TThreadedTimer : public QObject {
  Q_OBJECT
 public:
  explicit TThreadedTimer(QObject* parent = nullptr);
  ~TThreadedTimer() override;  // stops the worker; never deadlocks

  void setInterval(int ms);
  int interval() const;
  void setEnabled(bool enabled);
  bool enabled() const;
  // Aligned: ticks fall due at whole intervals from enabling, not a full interval after the
  // last handler returned, so a handler's own time does not add up over a day. Intervals that
  // passed while a handler ran are skipped, not queued: the next tick is the first one still
  // ahead, and the handler catches up by the clock.
  void setAligned(bool aligned);
  void setThreadPriority(QThread::Priority priority);
  void setOnTimer(std::function<void()> handler);

 private:
  friend class TTimerThread;
  void deliverTick(std::uint64_t generation);  // on the GUI thread
  struct State;
  std::shared_ptr<State> state_;
  std::unique_ptr<TTimerThread> thread_;
  std::function<void()> onTimer_;
  bool destroying_ = false;
};

}  // namespace velmora
