// The interaction's cost per tick with a day of both drugs' history: the records grown by a
// tick (and now and then a rate) after a day already computed, as the main window asks it with
// the interaction window open. Target: well under 5 ms, the whole tick's budget.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bedside/interaction.h"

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
  // A rate each hour, as the day goes.
  for (int hour = 0; hour < 24; ++hour) {
    record.events.push_back({std::int64_t{hour} * 3'600'000, velmora::CaseEventKind::Rate,
                             rate * (1 + 0.1 * (hour % 5)), rateUnit});
  }
  return record;
}

void BM_TickWithADayOfHistory(benchmark::State& state) {
  const velmora::CaseRecord propofol = Record("propofol", "schnider", "mg/kg/hr", "mg", 6);
  const velmora::CaseRecord remifentanil =
      Record("remifentanil", "minto", "mcg/kg/min", "mcg", 0.2);
  velmora::Interaction interaction;
  std::int64_t now = kStart + std::int64_t{kTicksPerDay} * 5000;
  interaction.Update(propofol, remifentanil, now);
  for (auto _ : state) {
    now += 5000;
    benchmark::DoNotOptimize(interaction.Update(propofol, remifentanil, now));
  }
}
BENCHMARK(BM_TickWithADayOfHistory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
