// The integrator's row stack takes one heap node per row. This binary replaces the global
// allocator to count those nodes and to make one of them fail. Under valgrind, keep the
// replacement: --soname-synonyms=somalloc=nouserintercepts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "engine/drug_kinetics.h"
#include "engine/engine.h"

namespace {

long gAllocations = 0;
long gLive = 0;
long gFailAt = -1;  // index of the allocation to refuse, counted from arming

void* Allocate(std::size_t size) {
  if (gFailAt >= 0 && gFailAt-- == 0) throw std::bad_alloc();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  ++gAllocations;
  ++gLive;
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  --gLive;
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}

namespace velmora {
namespace {

void Slope(const StateVector&, StateVector& out) {
  out[1] = 1;
}

struct Counts {
  long allocations, live;
};
Counts Snapshot() {
  return {gAllocations, gLive};
}

TEST(RowStack, OneNodePerRowAllReleased) {
  const DerivativeFunction f = Slope;
  std::vector<StateVector> table(6);
  for (int intervals : {5, 10, 100}) {
    const Counts before = Snapshot();
    const IntegrationError error =
        RungeKuttaSystem(1, StateVector{}, f, 0, 1, 5, intervals, table.data());
    const Counts after = Snapshot();
    ASSERT_EQ(error, IntegrationError::None);
    EXPECT_EQ(after.allocations - before.allocations, intervals + 1) << intervals;
    EXPECT_EQ(after.live, before.live) << "nodes left after " << intervals << " intervals";
  }
}

TEST(RowStack, FailedNodeGivesCodeFiveAndLeavesResults) {
  const DerivativeFunction f = Slope;
  for (long failing : {0L, 3L, 5L}) {
    std::vector<StateVector> table(6, StateVector{-1, -1, -1, -1, -1});
    const Counts before = Snapshot();
    gFailAt = failing;
    const IntegrationError error = RungeKuttaSystem(1, StateVector{}, f, 0, 1, 5, 5, table.data());
    gFailAt = -1;
    EXPECT_EQ(error, IntegrationError::HeapFailure) << "allocation " << failing;
    EXPECT_EQ(Snapshot().live, before.live) << "nodes leaked, allocation " << failing;
    for (const StateVector& row : table) EXPECT_EQ(row[0], -1) << "allocation " << failing;
  }
}

// A tick whose integration could not run is dropped whole: the states stay as they were.
TEST(RowStack, FailedNodeDropsTheTick) {
  const PatientRecord patient{40, 1.75, 70, true};
  const DrugKinetics& remifentanil = KineticsOf(Drug::Remifentanil);
  const auto advance = [&](ModelRun& run) {
    return AdvanceModelRun(run, remifentanil.defaultModel, patient, 0.25,
                           remifentanil.ratePerMinuteFactor);
  };
  ModelRun run;
  advance(run);
  const ModelRun before = run;
  gFailAt = 6 + 2;  // inside the Hume integration; James takes six nodes
  EXPECT_THROW(advance(run), std::bad_alloc);
  gFailAt = -1;
  for (std::size_t v = 0; v < 3; ++v) {
    EXPECT_EQ(run.variants[v].startState, before.variants[v].startState) << "variant " << v;
  }
}

}  // namespace
}  // namespace velmora
