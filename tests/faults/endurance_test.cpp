// A day of running through the real tick handler with the data file open, in each program:
// 17,280 ticks, the clocks, and a rate change typed and confirmed with Enter every hour. The
// heap must not grow beyond the rows kept for the file, and the file must hold every row, whole
// and in order.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fstream>

#include "tests/faults/fault_support.h"
#include "tests/support/form_controls.h"
#include "tests/support/resident_bytes.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace velmora::testing {
namespace {

constexpr int kTicksPerDay = 24 * 60 * 60 / 5;
constexpr int kTicksPerHour = 60 * 60 / 5;
constexpr long kAllowedGrowth = 1 << 20;
// Every row is kept while its file is open, so that a file removed can be written again whole:
// a row's bytes and its share of the list.
constexpr long kBytesPerKeptRow = 160;

// Bytes the program holds on the heap now. AddressSanitizer keeps freed blocks in quarantine,
// so the resident size says nothing there; its allocator counts live blocks instead.
long HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return long(__sanitizer_get_current_allocated_bytes());
#else
  return long(mallinfo2().uordblks);
#endif
}

QString RateOfHour(int hour) {
  return QString::number(0.1 * (4 + hour % 7));  // within either drug's soft limit
}

void ConfirmRate(ProgramWindow& h, const QString& rate) {
  QTest::keyClick(Ui(h.form).InfRateEdit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Ui(h.form).InfRateEdit, rate);
  QTest::keyClick(Ui(h.form).InfRateEdit, Qt::Key_Return);
}

// One tick of the day: the clocks run as they do between two model ticks, then the tick.
void Tick(ProgramWindow& h, int tick) {
  if (tick % kTicksPerHour == 0) ConfirmRate(h, RateOfHour(tick / kTicksPerHour));
  h.form.Timer1Timer();
  h.form.Timer2Timer();
  h.tick();
}

class Endurance : public EachProgram {};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Endurance, ::testing::ValuesIn(kBothPrograms), ProgramName);

TEST_P(Endurance, DayLongRunKeepsTheHeapFlatAndWritesEveryRow) {
  QTemporaryDir dir;
  const QString file = dir.filePath("day.csv");
  ProgramWindow h(profile());
  const QTime startTime = h.fake.now().time();
  StartLogging(h, file, RateOfHour(0), kFaultPatient);

  // Warm-up: the first row, the first rate change and the first reminder-free hour.
  int tick = 0;
  while (tick < kTicksPerHour + 6) Tick(h, tick++);
  const long heapBefore = HeapInUse();
  const long residentBefore = ResidentBytes();
  while (tick < kTicksPerDay) Tick(h, tick++);
  const long heapAfter = HeapInUse();
  const long residentAfter = ResidentBytes();
  h.abort();

  std::printf("heap in use: %ld bytes before, %ld after (growth %ld)\n", heapBefore, heapAfter,
              heapAfter - heapBefore);
  std::printf("resident: %ld KiB before, %ld KiB after\n", residentBefore / 1024,
              residentAfter / 1024);
  RecordProperty("heap_before", std::to_string(heapBefore));
  RecordProperty("heap_after", std::to_string(heapAfter));
  const long keptRows = (kTicksPerDay - (kTicksPerHour + 6)) / 6;
  EXPECT_LT(heapAfter - heapBefore, kAllowedGrowth + keptRows * kBytesPerKeptRow);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(residentAfter - residentBefore, kAllowedGrowth + keptRows * kBytesPerKeptRow);
#endif
  EXPECT_TRUE(h.fake.boxes.empty());
  EXPECT_EQ(h.form.session().run().ticksDone() % 6, 0) << "the day ends on a row";

  const QList<QByteArray> rows = DataRows(file);
  ASSERT_EQ(rows.size(), kTicksPerDay / 6);
  for (int i = 0; i < rows.size(); ++i) {
    const int rowTick = 6 * (i + 1);
    // Confirmed between the ticks, so a row shows the rate of the hour its tick belongs to.
    const QString rate = RateOfHour((rowTick - 1) / kTicksPerHour);
    const QByteArray start =
        startTime.addSecs(5 * rowTick).toString("HH:mm:ss").toUtf8() + ", " + rate.toUtf8() + ", ";
    ASSERT_TRUE(WellFormedRow(rows[i]) && rows[i].startsWith(start))
        << "row " << i + 1 << " should start " << start.data() << ": " << rows[i].data();
  }
}

}  // namespace
}  // namespace velmora::testing
