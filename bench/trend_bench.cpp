// The trend window's cost while open: one redraw with a 24-hour history (projections, readouts,
// series and the paint of the three variants, Eleveld and the bolus marks), and the memory a
// day-long run adds with the window open (at most 2 MB).
//
//   trend_bench [--benchmark_filter=...]   then the day-long figures; exit 1 if they fail
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "bedside/bedside_run.h"
#include "profiles/drug_profile.h"
#include "window/trend_window.h"

namespace {

constexpr int kTicksPerDay = 24 * 60 * 60 / 5;
constexpr int kTicksPerHour = 60 * 60 / 5;
const velmora::PatientRecord kPatient{40, 1.75, 70, true};

long HeapInUse() {
  return static_cast<long>(mallinfo2().uordblks);
}

// Hourly rates between 0.1 and 0.4 mcg/kg/min.
double RateOfTick(int tick) {
  return 0.1 + 0.05 * (tick / kTicksPerHour % 7);
}

// A bolus of 1 mcg/kg every four hours: a handful in the day.
constexpr int kTicksPerBolus = 4 * kTicksPerHour;

// The remifentanil program's run, with Eleveld beside it, started at 0 ms.
velmora::BedsideRun StartedRun() {
  const velmora::DrugProfile& profile = velmora::RemifentanilProfile();
  velmora::BedsideRun run(profile.model, profile.ratePerMinuteFactor,
                          velmora::ModelChoice(velmora::DrugModel::EleveldRemifentanil));
  run.ConfirmRate(0, RateOfTick(0));
  run.Start(0);
  return run;
}

// The tick from 0 of the run, as the window's tick computes it.
void Tick(velmora::BedsideRun& run, int tick) {
  const std::int64_t ms = std::int64_t{tick} * velmora::kBedsideTickMs;
  if (RateOfTick(tick) != run.confirmedRate()) run.ConfirmRate(ms, RateOfTick(tick));
  if (tick % kTicksPerBolus == 0) run.GiveBolus(ms, kPatient.weightKg);
  run.CatchUp(ms + velmora::kBedsideTickMs, kPatient);
}

velmora::BedsideRun DayRun() {
  velmora::BedsideRun run = StartedRun();
  for (int tick = 0; tick < kTicksPerDay; ++tick) Tick(run, tick);
  return run;
}

void BM_RedrawWith24HourHistory(benchmark::State& state) {
  QWidget main;
  velmora::TrendWindow trend(velmora::RemifentanilProfile(), &main);
  trend.show();
  const velmora::BedsideRun run = DayRun();
  trend.setRun(run);  // the day replayed once: the window was not there for its ticks
  for (auto _ : state) {
    trend.setRun(run);
    benchmark::DoNotOptimize(trend.grab());
  }
  state.SetLabel("projections, readouts, series and paint");
}
BENCHMARK(BM_RedrawWith24HourHistory)->Unit(benchmark::kMillisecond);

// Opening the window late in a day-long run: the day's replay and the first redraw.
void BM_OpenAfter24Hours(benchmark::State& state) {
  QWidget main;
  const velmora::BedsideRun run = DayRun();
  for (auto _ : state) {
    velmora::TrendWindow trend(velmora::RemifentanilProfile(), &main);
    trend.show();
    trend.setRun(run);
  }
}
BENCHMARK(BM_OpenAfter24Hours)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kTicksPerPaint = 60;

bool DayWithTrendOpen() {
  QWidget main;
  velmora::TrendWindow trend(velmora::RemifentanilProfile(), &main);
  trend.show();
  velmora::BedsideRun run = StartedRun();
  run.OnTick([&trend](const velmora::BedsideTick& tick) { trend.addTick(tick); });
  long before = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int tick = 0; tick < kTicksPerDay; ++tick) {
    if (tick == kTicksPerHour) before = HeapInUse();  // after an hour's warm-up, as for the run
    Tick(run, tick);
    trend.setRun(run);
    // Painting is what a redraw costs (measured above), not what memory keeps: a paint every
    // five minutes of run keeps the day within minutes.
    if (tick % kTicksPerPaint == 0) QCoreApplication::processEvents();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long growth = HeapInUse() - before;
  std::printf(
      "\nDay-long run with the trend open: %d ticks in %.1f s (%.2f ms a tick, a paint every "
      "%d)\n",
      kTicksPerDay, seconds, seconds / kTicksPerDay * 1e3, kTicksPerPaint);
  std::printf("  heap growth after the first hour %ld bytes (limit 2 MB)\n", growth);
  return growth <= 2'000'000;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir settings;  // the window remembers its size: not in the user's settings
  qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const bool ok = DayWithTrendOpen();
  std::printf("%s\n", ok ? "trend day: pass" : "trend day: FAIL");
  return ok ? 0 : 1;
}
