// Two runs on two threads at once give the bits of the same runs one after the other: the
// engine holds nothing that runs share. Built under ThreadSanitizer as well (./test.sh).
#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "engine/drug_kinetics.h"
#include "engine/infusion_record.h"
#include "engine/projection.h"

namespace velmora {
namespace {

// Builds two fixed infusion records, computes an Outcome from each on the main thread, then
// computes both again on two threads and compares the pairs. Compute replays a record from tick 0
// while gathering each tick's concentrations, then derives the projection and the wake-up times
// from the run state the replay leaves, so the replay must come first. The threads share the const
// records, and each fills an Outcome of its own.
struct Outcome {
  ModelRun run;
  std::vector<TickConcentrations> ticks;
  std::vector<ProjectedCurve> projection;
  std::vector<std::optional<double>> wakeMinutes;
};

InfusionRecord PropofolRecord() {
  const DrugKinetics& drug = KineticsOf(Drug::Propofol);
  InfusionRecord record(drug.defaultModel, drug.ratePerMinuteFactor, {45, 1.72, 81, true});
  record.AddBolus(0, 2);
  record.SetRate(0, 10);
  record.SetRate(240, 6);
  record.AddBolus(400, 0.5);
  record.SetTicks(720);
  return record;
}

InfusionRecord RemifentanilRecord() {
  const DrugKinetics& drug = KineticsOf(Drug::Remifentanil);
  InfusionRecord record(DrugModel::EleveldRemifentanil, drug.ratePerMinuteFactor,
                        {71, 1.55, 49, false});
  record.SetRate(0, 0.25);
  record.SetRate(300, 0.1);
  record.SetTicks(720);
  return record;
}

Outcome Compute(const InfusionRecord& record) {
  Outcome out;
  Replay(
      out.run, record, 0, record.ticks(),
      [&](std::size_t, const TickInput&, const TickConcentrations& c) { out.ticks.push_back(c); });
  // Ticks are indexed from 0, so 720 ticks end at 719; the record must hold at least one.
  const TickInput last = record.InputFor(record.ticks() - 1);
  out.projection = ProjectModelRun(out.run, record.model(), last.patient, last.rate,
                                   record.ratePerMinuteFactor(), 120);
  out.wakeMinutes = WakeUpMinutes(out.run, WashoutsFor(out.run, record.model(), last.patient), 0.5);
  return out;
}

void ExpectSameBits(const Outcome& a, const Outcome& b) {
  // Stricter than ==: memcmp tells 0.0 from -0.0, yet accepts NaNs with equal bits.
  EXPECT_EQ(std::memcmp(&a.run, &b.run, sizeof a.run), 0);
  // A size mismatch returns from this function before the loop can index past the shorter vector;
  // the caller still compares the other record.
  ASSERT_EQ(a.ticks.size(), b.ticks.size());
  for (std::size_t i = 0; i < a.ticks.size(); ++i) {
    ASSERT_EQ(std::memcmp(&a.ticks[i], &b.ticks[i], sizeof a.ticks[i]), 0) << "tick " << i;
  }
  ASSERT_EQ(a.projection.size(), b.projection.size());
  for (std::size_t v = 0; v < a.projection.size(); ++v) {
    ASSERT_EQ(a.projection[v].size(), b.projection[v].size());
    EXPECT_EQ(std::memcmp(a.projection[v].data(), b.projection[v].data(),
                          a.projection[v].size() * sizeof(Concentrations)),
              0);
  }
  EXPECT_EQ(a.wakeMinutes, b.wakeMinutes);
}

TEST(EngineThreads, TwoRunsAtOnceGiveTheBitsOfOneAfterTheOther) {
  const InfusionRecord records[] = {PropofolRecord(), RemifentanilRecord()};
  const Outcome alone[] = {Compute(records[0]), Compute(records[1])};

  Outcome together[2];
  // The count must equal the number of threads: with fewer arrivals they would wait forever.
  std::latch start(2);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    // The loop changes i while the threads run, so each takes a copy.
    threads.emplace_back([&, i] {
      start.arrive_and_wait();  // both compute at the same time
      together[i] = Compute(records[i]);
    });
  }
  // Joining completes both Outcomes before they are read below.
  for (std::thread& thread : threads) thread.join();

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "propofol" : "remifentanil");
    ExpectSameBits(together[i], alone[i]);
  }
}

}  // namespace
}  // namespace velmora
