// A tick with the interaction window open and on show, a day of both drugs' history behind it:
// the interaction computed on from the last tick, then its figures drawn in the window and
// painted. Target: well under 5 ms, the whole tick's budget.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <cstdint>
#include <optional>

#include "bedside/interaction.h"
#include "window/interaction_window.h"

namespace {

constexpr std::int64_t kStart = 1'800'000'000'000;
constexpr int kTicksPerDay = 24 * 60 * 60 / 5;
const velmora::PatientRecord kPatient{40, 1.75, 70, true};

velmora::CaseRecord Record(const char* drug, const char* model, const char* rateUnit,
                           const char* doseUnit, double rate) {
  velmora::CaseRecord record;
  record.header.drug = drug;
  record.header.model = model;
  record.header.rateUnit = rateUnit;
  record.header.doseUnit = doseUnit;
  record.header.patient = kPatient;
  record.header.wallStartMs = kStart;
  record.events.push_back({0, velmora::CaseEventKind::Start, 0, ""});
  for (int hour = 0; hour < 24; ++hour) {
    record.events.push_back({std::int64_t{hour} * 3'600'000, velmora::CaseEventKind::Rate,
                             rate * (1 + 0.1 * (hour % 5)), rateUnit});
  }
  return record;
}

void BM_TickWithTheWindowDrawing(benchmark::State& state) {
  const velmora::CaseRecord propofol = Record("propofol", "schnider", "mg/kg/hr", "mg", 6);
  const velmora::CaseRecord remifentanil =
      Record("remifentanil", "minto", "mcg/kg/min", "mcg", 0.2);
  QWidget main;
  main.resize(621, 484);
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

// The figures drawn and painted, the interaction not computed again.
void BM_ShowFiguresOnly(benchmark::State& state) {
  const velmora::CaseRecord propofol = Record("propofol", "schnider", "mg/kg/hr", "mg", 6);
  const velmora::CaseRecord remifentanil =
      Record("remifentanil", "minto", "mcg/kg/min", "mcg", 0.2);
  QWidget main;
  main.show();
  velmora::InteractionWindow window(&main, std::nullopt);
  window.show();
  velmora::Interaction interaction;
  const velmora::InteractionReading reading =
      interaction.Update(propofol, remifentanil, kStart + std::int64_t{kTicksPerDay} * 5000);
  for (auto _ : state) {
    window.showFigures(*reading.figures);
    benchmark::DoNotOptimize(window.grab());
  }
}
BENCHMARK(BM_ShowFiguresOnly)->Unit(benchmark::kMillisecond);

void BM_ShowFiguresNoPaint(benchmark::State& state) {
  const velmora::CaseRecord propofol = Record("propofol", "schnider", "mg/kg/hr", "mg", 6);
  const velmora::CaseRecord remifentanil =
      Record("remifentanil", "minto", "mcg/kg/min", "mcg", 0.2);
  QWidget main;
  main.show();
  velmora::InteractionWindow window(&main, std::nullopt);
  window.show();
  velmora::Interaction interaction;
  const velmora::InteractionReading reading =
      interaction.Update(propofol, remifentanil, kStart + std::int64_t{kTicksPerDay} * 5000);
  for (auto _ : state) window.showFigures(*reading.figures);
}
BENCHMARK(BM_ShowFiguresNoPaint)->Unit(benchmark::kMillisecond);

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
