// The interaction's cost per tick with a day of both drugs' history: the records grown by a
// tick (and now and then a rate) after a day already computed, as the main window asks it with
// the interaction window open. Target: well under 5 ms, the whole tick's budget.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bedside/interaction.h"
#include "bench/interaction_records.h"

namespace {

using namespace velmora::bench;

void BM_TickWithADayOfHistory(benchmark::State& state) {
  const velmora::CaseRecord propofol = PropofolDay();
  const velmora::CaseRecord remifentanil = RemifentanilDay();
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
