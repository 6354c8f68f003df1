// The bedside session: one tick through it, as the window's timer drives it, beside the bare
// engine tick of BM_BedsideTickFourVariants; and a day of record picked up again after a kill.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bedside/bedside_session.h"
#include "engine/drug_kinetics.h"

namespace {

using velmora::BedsideSession;
using velmora::Drug;
using velmora::DrugKinetics;
using velmora::KineticsOf;

const velmora::PatientRecord kPatient{40, 1.75, 70, true};
constexpr std::int64_t kTickMs = 5000;

velmora::SessionSetup SetupFor(const DrugKinetics& drug) {
  velmora::SessionSetup setup;
  setup.drug = drug.drug;
  setup.model = drug.defaultModel;
  setup.ratePerMinuteFactor = drug.ratePerMinuteFactor;
  setup.second = velmora::ModelChoice(drug.otherModels.front());
  setup.record.rateUnit = std::string(drug.rateUnit);
  setup.record.doseUnit = std::string(drug.doseUnit);
  return setup;
}

// With a data file: every sixth tick hands out a row and its record line.
void BM_SessionTick(benchmark::State& state) {
  const bool remifentanil = state.range(0) == 0;
  const DrugKinetics& drug = KineticsOf(remifentanil ? Drug::Remifentanil : Drug::Propofol);
  BedsideSession session(SetupFor(drug));
  session.ConfirmPatient(kPatient);
  session.SetDataFileOpen(true);
  session.ConfirmRate(0, remifentanil ? 0.25 : 10);
  session.Start(0, {});
  std::int64_t now = 0;
  for (auto _ : state) {
    now += kTickMs;
    benchmark::DoNotOptimize(session.Tick(now));
  }
  state.SetLabel(std::string(drug.name));
}
BENCHMARK(BM_SessionTick)->Arg(0)->Arg(1);

// A day of record: a rate change every 10 minutes and a row every 30 s, replayed to its end.
void BM_SessionResumeADay(benchmark::State& state) {
  const DrugKinetics& drug = KineticsOf(Drug::Propofol);
  BedsideSession written(SetupFor(drug));
  written.ConfirmPatient(kPatient);
  written.SetDataFileOpen(true);
  written.ConfirmRate(0, 10);
  written.Start(0, {});
  constexpr std::int64_t kDayMs = 24 * 3600 * 1000;
  for (std::int64_t at = 0; at < kDayMs; at += 600'000) {
    written.ConfirmRate(at + 1234, at % 1'200'000 == 0 ? 6 : 10);
    written.Tick(at + 600'000);
  }
  velmora::CaseRecord record;
  record.events = written.events();
  record.header.patient = kPatient;
  for (auto _ : state) {
    BedsideSession resumed(SetupFor(drug));
    benchmark::DoNotOptimize(resumed.Resume(record, kDayMs, kDayMs));
  }
}
BENCHMARK(BM_SessionResumeADay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
