// The model tick runs every 5 s on the window's thread; it must stay far below a frame.
// Targets: at most 2 us a tick, under 3 us for the four variants a bedside window computes (the
// default model's three and Eleveld); a 24-hour replay well under 100 ms (Eleveld too), under
// 250 ms with the wake-up columns. The trend window adds two 20-minute projections and the
// wake-up and halving times to each tick: together a few milliseconds at most.
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "apps/sim.h"
#include "engine/dosing_advice.h"
#include "engine/drug_kinetics.h"
#include "engine/engine.h"
#include "engine/projection.h"

namespace {

using velmora::Drug;
using velmora::DrugKinetics;
using velmora::KineticsOf;

const velmora::PatientRecord kPatient{40, 1.75, 70, true};
constexpr int kTicksPerDay = 24 * 60 * 12;  // 17,280

velmora::TickOutputs Advance(velmora::ModelRun& run, const DrugKinetics& drug) {
  return velmora::AdvanceModelRun(run, drug.defaultModel, kPatient, 0.25, drug.ratePerMinuteFactor);
}

void BM_AdvanceModelRunTick(benchmark::State& state) {
  const DrugKinetics& drug = KineticsOf(state.range(0) == 0 ? Drug::Remifentanil : Drug::Propofol);
  velmora::ModelRun run;
  for (auto _ : state) benchmark::DoNotOptimize(Advance(run, drug));
  state.SetLabel(std::string(drug.name));
}
BENCHMARK(BM_AdvanceModelRunTick)->Arg(0)->Arg(1);

void BM_AdvanceModelRun24Hours(benchmark::State& state) {
  for (auto _ : state) {
    velmora::ModelRun run;
    for (int tick = 0; tick < kTicksPerDay; ++tick) {
      benchmark::DoNotOptimize(Advance(run, KineticsOf(Drug::Remifentanil)));
    }
  }
  state.SetItemsProcessed(state.iterations() * kTicksPerDay);
}
BENCHMARK(BM_AdvanceModelRun24Hours)->Unit(benchmark::kMillisecond);

// velmora-sim's work without the process start: 24 hours, a CSV row every 30 s.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_Sim24HoursEvery30s(benchmark::State& state) {
  std::vector<std::string> args = {"--drug", "remifentanil", "--sex",  "male",     "--age",
                                   "40",     "--height",     "1.75",   "--weight", "70",
                                   "--rate", "0=0.25",       "--rate", "3600=0.1", "--duration",
                                   "86400",  "--every",      "30"};
  if (state.range(0) == 1) args.insert(args.end(), {"--wake", "1"});
  NullBuffer sink;
  std::ostream out(&sink), err(&sink);
  for (auto _ : state) benchmark::DoNotOptimize(velmora::sim::RunSim(args, out, err));
  state.SetLabel(state.range(0) == 1 ? "with --wake" : "without --wake");
}
BENCHMARK(BM_Sim24HoursEvery30s)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// An Eleveld tick: one variant, so about a third of a default tick.
void BM_EleveldTick(benchmark::State& state) {
  velmora::TickInput input;
  input.model = state.range(0) == 0 ? velmora::DrugModel::EleveldRemifentanil
                                    : velmora::DrugModel::EleveldPropofol;
  input.patient = kPatient;
  input.rate = state.range(0) == 0 ? 0.25 : 10;
  input.ratePerMinuteFactor = state.range(0) == 0 ? 1 : 1.0 / 60;
  velmora::ModelRun run;
  for (auto _ : state) benchmark::DoNotOptimize(velmora::AdvanceModelRun(run, input));
  state.SetLabel(state.range(0) == 0 ? "remifentanil" : "propofol");
}
BENCHMARK(BM_EleveldTick)->Arg(0)->Arg(1);

// One tick of the four variants side by side: the default model's run and Eleveld's, each its
// own, as velmora-sim --model all advances them.
void BM_BedsideTickFourVariants(benchmark::State& state) {
  const bool remifentanil = state.range(0) == 0;
  const DrugKinetics& drug = KineticsOf(remifentanil ? Drug::Remifentanil : Drug::Propofol);
  velmora::TickInput lbm;
  lbm.model = drug.defaultModel;
  lbm.patient = kPatient;
  lbm.rate = remifentanil ? 0.25 : 10;
  lbm.ratePerMinuteFactor = drug.ratePerMinuteFactor;
  velmora::TickInput eleveld = lbm;
  eleveld.model = drug.otherModels.front();
  velmora::ModelRun lbmRun, eleveldRun;
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmora::AdvanceModelRun(lbmRun, lbm));
    benchmark::DoNotOptimize(velmora::AdvanceModelRun(eleveldRun, eleveld));
  }
  state.SetLabel(std::string(drug.name));
}
BENCHMARK(BM_BedsideTickFourVariants)->Arg(0)->Arg(1);

// velmora-sim with Eleveld propofol for 24 hours, a row every 30 s, a bolus and two rates.
void BM_SimEleveld24HoursEvery30s(benchmark::State& state) {
  const std::vector<std::string> args = {
      "--drug",   "propofol", "--model",    "eleveld", "--sex",   "male", "--age",  "40",
      "--height", "1.75",     "--weight",   "70",      "--bolus", "0=2",  "--rate", "0=10",
      "--rate",   "3600=6",   "--duration", "86400",   "--every", "30"};
  NullBuffer sink;
  std::ostream out(&sink), err(&sink);
  for (auto _ : state) benchmark::DoNotOptimize(velmora::sim::RunSim(args, out, err));
}
BENCHMARK(BM_SimEleveld24HoursEvery30s)->Unit(benchmark::kMillisecond);

velmora::ModelRun RunFor(const DrugKinetics& drug, double rate, int ticks) {
  velmora::ModelRun run;
  for (int tick = 0; tick < ticks; ++tick) {
    velmora::AdvanceModelRun(run, drug.defaultModel, kPatient, rate, drug.ratePerMinuteFactor);
  }
  return run;
}

// One projection of 20 minutes (240 ticks) for the three variants, as the trend draws it.
void BM_ProjectTwentyMinutes(benchmark::State& state) {
  const DrugKinetics& drug = KineticsOf(Drug::Remifentanil);
  const velmora::ModelRun run = RunFor(drug, 0.25, 720);
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmora::ProjectModelRun(run, drug.defaultModel, kPatient, 0.25,
                                                      drug.ratePerMinuteFactor, 240));
  }
}
BENCHMARK(BM_ProjectTwentyMinutes)->Unit(benchmark::kMicrosecond);

// Wake-up and halving times of the three variants, the stopped systems built once per run.
void BM_WakeUpAndHalving(benchmark::State& state) {
  const bool remifentanil = state.range(0) == 0;
  const DrugKinetics& drug = KineticsOf(remifentanil ? Drug::Remifentanil : Drug::Propofol);
  const velmora::ModelRun run = RunFor(drug, remifentanil ? 0.25 : 10, 720);
  const auto washouts = velmora::WashoutsFor(run, drug.defaultModel, kPatient);
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmora::WakeUpMinutes(run, washouts, 1.0));
    benchmark::DoNotOptimize(velmora::HalvingMinutes(run, washouts));
  }
  state.SetLabel(std::string(drug.name));
}
BENCHMARK(BM_WakeUpAndHalving)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Dosing advice for 4 hours at changes every 5 minutes, the target raised and lowered twice:
// the goal is under 5 ms.
void BM_PlanFourHours(benchmark::State& state) {
  const DrugKinetics& drug = KineticsOf(Drug::Propofol);
  const velmora::ModelParameters model = velmora::VariantModelParameters(
      velmora::DrugModel::Schnider, velmora::LbmVariant::James, kPatient);
  const std::vector<velmora::TargetLevel> targets = {{0, 4}, {3600, 3}, {7200, 4.5}, {10800, 2.5}};
  const velmora::PlanOptions options{.changeEverySeconds = 300, .endSeconds = 4 * 3600};
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmora::PlanToTarget(model, kPatient.weightKg,
                                                   drug.ratePerMinuteFactor, velmora::StateVector{},
                                                   targets, options));
  }
}
BENCHMARK(BM_PlanFourHours)->Unit(benchmark::kMicrosecond);

}  // namespace
