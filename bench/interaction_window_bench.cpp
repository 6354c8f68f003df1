// A tick with the interaction window open and on show, a day of both drugs' history behind it:
// the interaction computed on from the last tick, then its figures drawn in the window and
// painted. Target: well under 5 ms, the whole tick's budget. Beside it, the drawing alone with
// and without the paint, and the paint of an empty chart, to tell where the time goes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <cstdint>
#include <optional>

#include "bedside/interaction.h"
#include "bench/interaction_records.h"
#include "window/interaction_window.h"

namespace {

using namespace velmora::bench;

void BM_TickWithTheWindowDrawing(benchmark::State& state) {
  const velmora::CaseRecord propofol = PropofolDay();
  const velmora::CaseRecord remifentanil = RemifentanilDay();
  QWidget main;
  main.show();
  velmora::InteractionWindow window(&main, std::nullopt);
  window.show();
  velmora::Interaction interaction;
  std::int64_t now = kStart + std::int64_t{kTicksPerDay} * 5000;
  interaction.Update(propofol, remifentanil, now);
  for (auto _ : state) {
    now += 5000;
    const velmora::InteractionReading reading = interaction.Update(propofol, remifentanil, now);
    if (reading.figures) window.showFigures(*reading.figures);
    benchmark::DoNotOptimize(window.grab());  // the paint the screen would get
  }
}
BENCHMARK(BM_TickWithTheWindowDrawing)->Unit(benchmark::kMillisecond);

// The figures of a day drawn again, the interaction not computed again; painted when Arg 1.
void BM_ShowFigures(benchmark::State& state) {
  QWidget main;
  main.show();
  velmora::InteractionWindow window(&main, std::nullopt);
  window.show();
  velmora::Interaction interaction;
  const velmora::InteractionReading reading = interaction.Update(
      PropofolDay(), RemifentanilDay(), kStart + std::int64_t{kTicksPerDay} * 5000);
  for (auto _ : state) {
    window.showFigures(*reading.figures);
    if (state.range(0) != 0) benchmark::DoNotOptimize(window.grab());
  }
}
BENCHMARK(BM_ShowFigures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The paint alone, nothing changed: what the chart costs to draw at all.
void BM_PaintOnly(benchmark::State& state) {
  QWidget main;
  main.show();
  velmora::InteractionWindow window(&main, std::nullopt);
  window.show();
  for (auto _ : state) benchmark::DoNotOptimize(window.grab());
}
BENCHMARK(BM_PaintOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
