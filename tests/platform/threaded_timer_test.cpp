// The threaded timer's delivery guarantees, checked with short intervals. Lower bounds are
// exact (a wait is never shorter than asked); upper bounds are generous so that a loaded
// machine does not make them fail.
#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/application.h"
#include "platform/threaded_timer.h"
#include "tests/support/fake_services.h"

namespace velmora {
namespace {

constexpr int kInterval = 40;
constexpr int kPatienceMs = 5000;

// Blocks the GUI thread without dispatching anything, so that a tick can be handed over and
// wait in the queue.
void BlockGuiThread(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct TickLog {
  QElapsedTimer clock;
  std::vector<qint64> starts, ends;
  int depth = 0, maxDepth = 0;
  TickLog() { clock.start(); }
  int count() const { return int(starts.size()); }
  // Wraps a tick body, recording when it started and ended and how deeply it nested.
  std::function<void()> handler(std::function<void()> body = {}) {
    return [this, body] {
      starts.push_back(clock.elapsed());
      maxDepth = std::max(maxDepth, ++depth);
      struct Leave {
        TickLog* log;
        ~Leave() {
          --log->depth;
          log->ends.push_back(log->clock.elapsed());
        }
      } leave{this};
      if (body) body();
    };
  }
};

bool WaitForTicks(const TickLog& log, int count, int timeoutMs = kPatienceMs) {
  return QTest::qWaitFor([&] { return log.count() >= count; }, timeoutMs);
}

TEST(ThreadedTimer, FirstTickComesOneIntervalAfterEnabling) {
  TickLog log;
  TThreadedTimer timer;
  timer.setInterval(kInterval);
  timer.setOnTimer(log.handler());
  const qint64 enabledAt = log.clock.elapsed();
  timer.setEnabled(true);
  ASSERT_TRUE(WaitForTicks(log, 1));
  EXPECT_GE(log.starts[0] - enabledAt, kInterval);
}

TEST(ThreadedTimer, ReEnablingMidWaitRestartsTheInterval) {
  TickLog log;
  TThreadedTimer timer;
  timer.setInterval(150);
  timer.setOnTimer(log.handler());
  timer.setEnabled(true);
  QTest::qWait(100);
  timer.setEnabled(false);
  timer.setEnabled(true);
  const qint64 reEnabledAt = log.clock.elapsed();
  ASSERT_TRUE(WaitForTicks(log, 1));
  EXPECT_GE(log.starts[0] - reEnabledAt, 150);
}

TEST(ThreadedTimer, SlowHandlerNeitherOverlapsNorQueues) {
  TickLog log;
  TThreadedTimer timer;
  timer.setInterval(kInterval);
  // Every other tick blocks the thread, the others dispatch events meanwhile as a box
  // would: neither may let a second tick in.
  timer.setOnTimer(log.handler([&] {
    if (log.count() % 2)
      BlockGuiThread(3 * kInterval);
    else
      QTest::qWait(3 * kInterval);
  }));
  timer.setEnabled(true);
  ASSERT_TRUE(WaitForTicks(log, 6));
  timer.setEnabled(false);
  EXPECT_EQ(log.maxDepth, 1);
  for (std::size_t i = 1; i < log.starts.size(); ++i)
    EXPECT_GE(log.starts[i] - log.ends[i - 1], kInterval) << "tick " << i;
}

TEST(ThreadedTimer, NothingIsDeliveredAfterDisabling) {
  TickLog log;
  TThreadedTimer timer;
  timer.setInterval(kInterval);
  timer.setOnTimer(log.handler());
  timer.setEnabled(true);
  ASSERT_TRUE(WaitForTicks(log, 1));
  timer.setEnabled(false);
  const int ticks = log.count();
  QTest::qWait(5 * kInterval);
  EXPECT_EQ(log.count(), ticks);
  EXPECT_FALSE(timer.enabled());
}

TEST(ThreadedTimer, TickHandedOverJustBeforeDisablingIsDropped) {
  TickLog log;
  TThreadedTimer timer;
  timer.setInterval(kInterval);
  timer.setOnTimer(log.handler());
  timer.setEnabled(true);
  BlockGuiThread(8 * kInterval);  // the tick is handed over and waits in the queue
  timer.setEnabled(false);
  QTest::qWait(5 * kInterval);
  EXPECT_EQ(log.count(), 0);
}

TEST(ThreadedTimer, StaleTickIsDroppedWhenReEnabledAtOnce) {
  TickLog log;
  TThreadedTimer timer;
  timer.setInterval(100);
  timer.setOnTimer(log.handler());
  timer.setEnabled(true);
  BlockGuiThread(400);  // a tick waits in the queue
  timer.setEnabled(false);
  timer.setEnabled(true);  // Abort then Start without the queue running in between
  const qint64 reEnabledAt = log.clock.elapsed();
  ASSERT_TRUE(WaitForTicks(log, 1));
  EXPECT_GE(log.starts[0] - reEnabledAt, 100);
}

TEST(ThreadedTimer, DisablingInsideTheHandlerStopsTicking) {
  TickLog log;
  TThreadedTimer timer;
  timer.setInterval(kInterval);
  timer.setOnTimer(log.handler([&] {
    timer.setEnabled(false);
    QTest::qWait(3 * kInterval);  // a box opened by the tick, say
  }));
  timer.setEnabled(true);
  ASSERT_TRUE(WaitForTicks(log, 1));
  QTest::qWait(5 * kInterval);
  EXPECT_EQ(log.count(), 1);
}

TEST(ThreadedTimer, ReEnablingInsideTheHandlerWaitsForItsEnd) {
  TickLog log;
  TThreadedTimer timer;
  timer.setInterval(kInterval);
  timer.setOnTimer(log.handler([&] {
    if (log.count() > 1) return;
    timer.setEnabled(false);
    timer.setEnabled(true);
    QTest::qWait(4 * kInterval);
  }));
  timer.setEnabled(true);
  ASSERT_TRUE(WaitForTicks(log, 2));
  timer.setEnabled(false);
  EXPECT_EQ(log.maxDepth, 1);
  EXPECT_GE(log.starts[1] - log.ends[0], kInterval);
}

// An error escaping a tick is shown as one from any other handler: the generic report, which
// holds back the next tick until it is closed. The timer then goes on ticking.
TEST(ThreadedTimer, ErrorsFromTheHandlerAreReported) {
  testing::FakeServices fake;
  SetApplicationTitle(QStringLiteral("PropVelmora"));
  TickLog log;
  int ticksWhileBoxOpen = 0;
  fake.whileBoxOpen = [&](const testing::ShownBox&) {
    const int before = log.count();
    QTest::qWait(4 * kInterval);
    ticksWhileBoxOpen += log.count() - before;
  };
  TThreadedTimer timer;
  timer.setInterval(kInterval);
  timer.setOnTimer(log.handler([&] {
    if (log.count() == 1) throw std::overflow_error("Floating point overflow");
  }));
  timer.setEnabled(true);
  ASSERT_TRUE(WaitForTicks(log, 3));
  timer.setEnabled(false);
  ASSERT_EQ(fake.boxes.size(), 1u);
  EXPECT_EQ(fake.boxes[0].text, "Floating point overflow.");
  EXPECT_EQ(fake.boxes[0].caption, "PropVelmora");
  EXPECT_EQ(fake.boxes[0].icon, MsgIcon::Stop);
  EXPECT_EQ(fake.boxes[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(ticksWhileBoxOpen, 0);
}

TEST(ThreadedTimer, TickIsServedInsideANestedEventLoop) {
  TickLog log;
  TThreadedTimer timer;
  timer.setInterval(kInterval);
  bool inOtherHandler = false;
  bool servedInside = false;
  timer.setOnTimer(log.handler([&] { servedInside = inOtherHandler; }));
  QTimer::singleShot(0, [&] {  // another handler that runs a modal loop
    inOtherHandler = true;
    QEventLoop loop;
    QTimer::singleShot(kPatienceMs, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (log.count() > 0) loop.quit();
    });
    poll.start(5);
    timer.setEnabled(true);
    loop.exec();
    inOtherHandler = false;
  });
  ASSERT_TRUE(WaitForTicks(log, 1));
  EXPECT_TRUE(servedInside);
}

TEST(ThreadedTimer, TickIsServedInsideAMessageBox) {
  TickLog log;
  TThreadedTimer timer;
  timer.setInterval(kInterval);
  bool boxWasOpen = false;
  timer.setOnTimer(log.handler([&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      boxWasOpen = true;
      box->close();
    }
  }));
  QTimer::singleShot(0, [&] {
    QMessageBox box(QMessageBox::NoIcon, "caption", "text", QMessageBox::Ok);
    timer.setEnabled(true);
    box.exec();
  });
  ASSERT_TRUE(WaitForTicks(log, 1));
  EXPECT_TRUE(boxWasOpen);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ThreadedTimer, DestroyedWithoutDeadlock) {
  QElapsedTimer clock;
  clock.start();
  {
    TThreadedTimer idle;  // never enabled
    TThreadedTimer waiting;
    waiting.setInterval(60000);
    waiting.setEnabled(true);
    TThreadedTimer disabled;
    disabled.setInterval(kInterval);
    disabled.setEnabled(true);
    disabled.setEnabled(false);
  }
  EXPECT_LT(clock.elapsed(), kPatienceMs);
}

TEST(ThreadedTimer, DestroyedWhileATickIsPending) {
  int ticks = 0;
  {
    TThreadedTimer timer;
    timer.setInterval(kInterval);
    timer.setOnTimer([&] { ++ticks; });
    timer.setEnabled(true);
    BlockGuiThread(8 * kInterval);  // the worker is blocked on the handed-over tick
  }
  QTest::qWait(3 * kInterval);  // the queued tick must not reach the destroyed timer
  EXPECT_EQ(ticks, 0);
}

TEST(ThreadedTimer, DestroyedByItsOwnHandler) {
  auto timer = std::make_unique<TThreadedTimer>();
  int ticks = 0;
  timer->setInterval(kInterval);
  timer->setOnTimer([&] {
    ++ticks;
    timer.reset();
  });
  timer->setEnabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !timer; }, kPatienceMs));
  QTest::qWait(3 * kInterval);
  EXPECT_EQ(ticks, 1);
}

TEST(ThreadedTimer, IntervalAndEnabledAreKept) {
  TThreadedTimer timer;
  EXPECT_FALSE(timer.enabled());
  timer.setInterval(5000);
  timer.setThreadPriority(QThread::TimeCriticalPriority);
  timer.setEnabled(true);
  EXPECT_TRUE(timer.enabled());
  timer.setEnabled(false);
  EXPECT_EQ(timer.interval(), 5000) << "disabling keeps the interval";
}

// Aligned ticks fall due at whole intervals from enabling: a handler's own time does not add up,
// and intervals that passed while a handler ran are skipped, not queued.
TEST(ThreadedTimer, AlignedTicksKeepTheirPhaseWhateverTheHandlerTakes) {
  constexpr int interval = 200;
  TickLog log;
  TThreadedTimer timer;
  timer.setAligned(true);
  timer.setInterval(interval);
  timer.setOnTimer(log.handler([&] {
    // The third handler overruns two intervals; the others take most of one.
    BlockGuiThread(log.count() == 3 ? 2 * interval + interval / 2 : interval * 3 / 4);
  }));
  QElapsedTimer sinceEnabling;
  sinceEnabling.start();
  timer.setEnabled(true);
  ASSERT_TRUE(WaitForTicks(log, 8, 20 * kPatienceMs));
  timer.setEnabled(false);
  const qint64 offset = sinceEnabling.elapsed() - log.clock.elapsed();
  std::vector<qint64> fromEnabling;
  for (qint64 start : log.starts) fromEnabling.push_back(start + offset);
  for (int i = 0; i < 3; ++i) EXPECT_GE(fromEnabling[i], (i + 1) * interval) << "tick " << i;
  // The third ran from 3 to 5.5 intervals: the fourth is the first whole interval after it.
  EXPECT_GE(fromEnabling[3], 6 * interval);
  EXPECT_LT(log.starts[3] - log.ends[2], interval) << "the next whole interval, not a full one";
  EXPECT_GE(fromEnabling[7], 10 * interval);
  // Without alignment eight ticks would take 8 x 1.75 intervals and the overrun: over 16.
  EXPECT_LT(fromEnabling[7], 13 * interval) << "the handlers' time added up";
}

}  // namespace
}  // namespace velmora
