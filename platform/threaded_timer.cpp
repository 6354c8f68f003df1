// The worker and the GUI thread meet only in State, under its mutex. A tick is handed over as a
// queued call carrying a generation number; the worker then waits on the condition variable
// until the GUI side has run or dropped that tick. Disabling and destruction release the worker
// themselves, so no path waits on the other thread with nothing to wake it.
#include "platform/threaded_timer.h"

#include <QPointer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/application.h"

namespace velmora {

struct TThreadedTimer::State {
  std::mutex mutex;
  std::condition_variable wake;
  int intervalMs = 1000;
  bool enabled = false;
  bool signalled = false;  // the auto-reset event
  bool quit = false;
  bool aligned = false;
  bool tickPending = false;     // the worker waits for the GUI side to finish this tick
  bool handlerRunning = false;  // the GUI side is inside the handler of the pending tick
  std::uint64_t generation = 0;
  QThread::Priority priority = QThread::InheritPriority;
};

class TTimerThread : public QThread {
 public:
  TTimerThread(TThreadedTimer* timer, std::shared_ptr<TThreadedTimer::State> state)
      : timer_(timer), state_(std::move(state)) {}

 protected:
  void run() override {
    auto& s = *state_;
    std::unique_lock lock(s.mutex);
    Schedule schedule;
    while (!s.quit) {
      if (!s.enabled || s.intervalMs <= 0) {  // suspended
        s.wake.wait(lock, [&] { return s.quit || (s.enabled && s.intervalMs > 0); });
        schedule.restart = true;
        continue;
      }
      const Clock::time_point deadline = schedule.next(s.aligned, s.intervalMs);
      if (s.wake.wait_until(lock, deadline, [&] { return s.quit || s.signalled || !s.enabled; })) {
        s.signalled = false;  // signalled, disabled or quitting: no tick
        schedule.restart = true;
        continue;
      }
      const std::uint64_t generation = ++s.generation;
      s.tickPending = true;
      lock.unlock();
      TThreadedTimer* timer = timer_;
      QMetaObject::invokeMethod(
          timer, [timer, generation] { timer->deliverTick(generation); }, Qt::QueuedConnection);
      lock.lock();
      s.wake.wait(lock, [&] { return s.quit || !s.tickPending || s.generation != generation; });
      schedule.handled(s.intervalMs);
    }
  }

 private:
  using Clock = std::chrono::steady_clock;

  // When the next tick falls due: a full interval from now, or from the anchor set when the
  // timer was enabled (aligned).
  struct Schedule {
    bool restart = true;
    Clock::time_point anchor;
    std::int64_t index = 0;  // the last whole interval from the anchor that ticked

    Clock::time_point next(bool aligned, int intervalMs) {
      const Clock::time_point now = Clock::now();
      if (restart) {
        anchor = now;
        index = 0;
        restart = false;
      }
      if (!aligned) return now + std::chrono::milliseconds(intervalMs);
      return anchor + std::chrono::milliseconds(intervalMs) * (index + 1);
    }
    // Whole intervals that passed while the handler ran are not ticked one by one: the next
    // tick is the first one still ahead.
    void handled(int intervalMs) {
      const auto since =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - anchor);
      index = std::max(index + 1, static_cast<std::int64_t>(since.count() / intervalMs));
    }
  };

  TThreadedTimer* timer_;  // outlives this thread: its destructor joins it
  std::shared_ptr<TThreadedTimer::State> state_;
};

TThreadedTimer::TThreadedTimer(QObject* parent)
    : QObject(parent), state_(std::make_shared<State>()) {}

TThreadedTimer::~TThreadedTimer() {
  destroying_ = true;
  {
    std::lock_guard lock(state_->mutex);
    state_->quit = true;
    state_->tickPending = false;
  }
  state_->wake.notify_all();
  if (thread_) thread_->wait();
  // Ticks still queued for this object are discarded with it by QObject.
}

void TThreadedTimer::setInterval(int ms) {
  {
    std::lock_guard lock(state_->mutex);
    state_->intervalMs = ms < 0 ? 0 : ms;
    state_->signalled = state_->enabled;  // a running wait restarts with the new interval
  }
  state_->wake.notify_all();
}

int TThreadedTimer::interval() const {
  std::lock_guard lock(state_->mutex);
  return state_->intervalMs;
}

void TThreadedTimer::setEnabled(bool enabled) {
  {
    std::lock_guard lock(state_->mutex);
    state_->enabled = enabled;
    if (enabled) {
      state_->signalled = true;  // the first tick comes a full interval from now
    } else if (!state_->handlerRunning) {
      // A tick handed over but not yet run is dropped, and the worker goes back to waiting.
      // One whose handler is running releases the worker when it returns, so ticks never
      // overlap even if the handler disables and re-enables the timer.
      state_->tickPending = false;
    }
  }
  state_->wake.notify_all();
  if (enabled && !thread_) {
    thread_ = std::make_unique<TTimerThread>(this, state_);
    thread_->start(state_->priority);
  }
}

bool TThreadedTimer::enabled() const {
  std::lock_guard lock(state_->mutex);
  return state_->enabled;
}

void TThreadedTimer::setAligned(bool aligned) {
  std::lock_guard lock(state_->mutex);
  state_->aligned = aligned;
}

void TThreadedTimer::setThreadPriority(QThread::Priority priority) {
  state_->priority = priority;
  if (thread_ && thread_->isRunning()) thread_->setPriority(priority);
}

void TThreadedTimer::setOnTimer(std::function<void()> handler) {
  onTimer_ = std::move(handler);
}

void TThreadedTimer::deliverTick(std::uint64_t generation) {
  const std::shared_ptr<State> state = state_;  // the handler may destroy this timer
  {
    std::lock_guard lock(state->mutex);
    if (!state->tickPending || state->generation != generation) return;  // dropped meanwhile
    if (!state->enabled || destroying_ || !onTimer_) {
      state->tickPending = false;
      state->wake.notify_all();
      return;
    }
    state->handlerRunning = true;
  }
  // However the handler ends, the worker goes on to the next tick.
  struct Release {
    const std::shared_ptr<State>& state;
    std::uint64_t generation;
    ~Release() {
      std::lock_guard lock(state->mutex);
      state->handlerRunning = false;
      if (state->generation == generation) state->tickPending = false;
      state->wake.notify_all();
    }
  } release{state, generation};
  const std::function<void()> handler = onTimer_;
  try {
    handler();
  } catch (const std::exception& error) {
    // Reported as from any other handler; the next tick waits until the box is closed.
    ShowGenericError(error);
  }
}

}  // namespace velmora
