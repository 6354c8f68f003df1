// Changes are kept as short sorted lists: a day's run at the bedside is a few hundred entries.
#include "engine/infusion_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

bool SamePatient(const PatientRecord& a, const PatientRecord& b) {
  return a.ageYears == b.ageYears && a.heightMetres == b.heightMetres && a.weightKg == b.weightKg &&
         a.isMale == b.isMale;
}

// The same bits, not merely equal values: a replay must give the run's own numbers.
bool SameValue(const PatientRecord& a, const PatientRecord& b) {
  return SamePatient(a, b);
}
bool SameValue(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The last entry at or before `tick`, or nullptr.
template <typename Entry>
const Entry* HoldingAt(const std::vector<Entry>& changes, std::size_t tick) {
  const auto after = std::upper_bound(changes.begin(), changes.end(), tick,
                                      [](std::size_t t, const Entry& e) { return t < e.tick; });
  return after == changes.begin() ? nullptr : &*(after - 1);
}

}  // namespace

InfusionRecord::InfusionRecord(const ModelChoice& model, double ratePerMinuteFactor,
                               const PatientRecord& patient)
    : model_(model), ratePerMinuteFactor_(ratePerMinuteFactor) {
  patients_.push_back({0, patient});
}

std::size_t InfusionRecord::TickAtOrAfter(double seconds) {
  constexpr double kLastTick = 1e15;  // far beyond any run, and exact as a double
  if (!(seconds > 0)) return 0;
  if (seconds / kTickSeconds >= kLastTick) return static_cast<std::size_t>(kLastTick);
  auto tick = static_cast<std::size_t>(std::ceil(seconds / kTickSeconds));
  // The division rounds: settle on the first tick start that is not before `seconds`.
  const auto start = [](std::size_t t) { return static_cast<double>(t * kTickSeconds); };
  while (start(tick) < seconds) ++tick;
  while (tick > 0 && start(tick - 1) >= seconds) --tick;
  return tick;
}

template <typename T>
void InfusionRecord::Insert(std::vector<FromTick<T>>& changes, std::size_t tick, const T& value) {
  // A change that repeats what already holds is no change; a running program records its
  // rate at every tick, and the list stays one entry per real change.
  if (!changes.empty() && changes.back().tick <= tick && SameValue(changes.back().value, value)) {
    return;
  }
  const auto after =
      std::upper_bound(changes.begin(), changes.end(), tick,
                       [](std::size_t t, const FromTick<T>& e) { return t < e.tick; });
  changes.insert(after, FromTick<T>{tick, value});
}

void InfusionRecord::SetPatient(std::size_t fromTick, const PatientRecord& patient) {
  Insert(patients_, fromTick, patient);
}

void InfusionRecord::SetRate(std::size_t fromTick, double rate) {
  Insert(rates_, fromTick, rate);
}

void InfusionRecord::AddBolus(std::size_t tick, double perKg) {
  const auto after =
      std::upper_bound(boluses_.begin(), boluses_.end(), tick,
                       [](std::size_t t, const FromTick<double>& e) { return t < e.tick; });
  boluses_.insert(after, FromTick<double>{tick, perKg});
}

void InfusionRecord::AppendTick(const PatientRecord& patient, double rate) {
  SetPatient(ticks_, patient);
  SetRate(ticks_, rate);
  ++ticks_;
}

void InfusionRecord::Clear() {
  patients_.clear();
  rates_.clear();
  boluses_.clear();
  ticks_ = 0;
}

TickInput InfusionRecord::InputFor(std::size_t tick) const {
  TickInput input;
  input.model = model_;
  input.ratePerMinuteFactor = ratePerMinuteFactor_;
  if (const auto* patient = HoldingAt(patients_, tick)) input.patient = patient->value;
  if (const auto* rate = HoldingAt(rates_, tick)) input.rate = rate->value;
  const auto first =
      std::lower_bound(boluses_.begin(), boluses_.end(), tick,
                       [](const FromTick<double>& e, std::size_t t) { return e.tick < t; });
  for (auto bolus = first; bolus != boluses_.end() && bolus->tick == tick; ++bolus) {
    input.bolusPerKg += bolus->value;
  }
  return input;
}

void Replay(ModelRun& run, const InfusionRecord& record, std::size_t firstTick, std::size_t endTick,
            const TickVisitor& visit) {
  for (std::size_t tick = firstTick; tick < endTick; ++tick) {
    const TickInput input = record.InputFor(tick);
    const TickConcentrations concentrations = AdvanceModelRun(run, input);
    if (visit) visit(tick, input, concentrations);
  }
}

}  // namespace velmora
