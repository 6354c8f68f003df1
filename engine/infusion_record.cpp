// Changes are kept as short sorted lists: a day's run at the bedside is a few hundred entries.
// Rates and boluses are keyed by their millisecond from Start, the patient by its tick.
#include "engine/infusion_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

bool SameValue(const PatientRecord& a, const PatientRecord& b) {
  return a == b;
}
// The same bits, not merely equal values: a replay must give the run's own numbers.
bool SameValue(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The last entry at or before `tick`, or nullptr.
template <typename Entry>
const Entry* HoldingAt(const std::vector<Entry>& changes, std::int64_t tick) {
  const auto after = std::upper_bound(changes.begin(), changes.end(), tick,
                                      [](std::int64_t t, const Entry& e) { return t < e.tick; });
  return after == changes.begin() ? nullptr : &*(after - 1);
}

// The first entry at or after `tick`.
template <typename Entry>
auto FirstFrom(const std::vector<Entry>& changes, std::int64_t tick) {
  return std::lower_bound(changes.begin(), changes.end(), tick,
                          [](const Entry& e, std::int64_t t) { return e.tick < t; });
}

}  // namespace

InfusionRecord::InfusionRecord(const ModelChoice& model, double ratePerMinuteFactor,
                               const PatientRecord& patient)
    : model_(model), ratePerMinuteFactor_(ratePerMinuteFactor) {
  patients_.push_back({0, patient});
}

template <typename T>
void InfusionRecord::Insert(std::vector<FromTick<T>>& changes, std::int64_t tick, const T& value) {
  // A change that repeats what already holds is no change; a running program records its
  // rate at every tick, and the list stays one entry per real change.
  if (!changes.empty() && changes.back().tick <= tick && SameValue(changes.back().value, value)) {
    return;
  }
  const auto after =
      std::upper_bound(changes.begin(), changes.end(), tick,
                       [](std::int64_t t, const FromTick<T>& e) { return t < e.tick; });
  changes.insert(after, FromTick<T>{tick, value});
}

void InfusionRecord::SetPatient(std::size_t fromTick, const PatientRecord& patient) {
  Insert(patients_, static_cast<std::int64_t>(fromTick), patient);
}

void InfusionRecord::SetRateAt(std::int64_t ms, double rate) {
  Insert(rates_, std::max<std::int64_t>(ms, 0), rate);
}

void InfusionRecord::AddBolusAt(std::int64_t ms, double perKg) {
  const auto after =
      std::upper_bound(boluses_.begin(), boluses_.end(), std::max<std::int64_t>(ms, 0),
                       [](std::int64_t t, const FromTick<double>& e) { return t < e.tick; });
  boluses_.insert(after, FromTick<double>{std::max<std::int64_t>(ms, 0), perKg});
}

void InfusionRecord::AppendTick(const PatientRecord& patient, double rate) {
  SetPatient(ticks_, patient);
  SetRate(ticks_, rate);
  ++ticks_;
}

void InfusionRecord::AppendTick(const TickInput& input) {
  const std::int64_t start = TickStartMs(ticks_);
  SetPatient(ticks_, input.patient);
  SetRateAt(start, input.rate);
  if (input.bolusPerKg != 0) AddBolusAt(start, input.bolusPerKg);
  for (const TickEvent& event : input.events) {
    if (event.kind == TickEvent::Kind::Rate) {
      SetRateAt(start + event.atMs, event.value);
    } else {
      AddBolusAt(start + event.atMs, event.value);
    }
  }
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
  const std::int64_t start = TickStartMs(tick);
  if (const auto* patient = HoldingAt(patients_, static_cast<std::int64_t>(tick))) {
    input.patient = patient->value;
  }
  if (const auto* rate = HoldingAt(rates_, start)) input.rate = rate->value;
  auto bolus = FirstFrom(boluses_, start);
  for (; bolus != boluses_.end() && bolus->tick == start; ++bolus) input.bolusPerKg += bolus->value;
  AddEvents(tick, input);
  return input;
}

// What happened inside the tick, in time order; of a rate and a bolus at one millisecond the
// rate comes first, which changes nothing: both act at that instant.
void InfusionRecord::AddEvents(std::size_t tick, TickInput& input) const {
  const std::int64_t start = TickStartMs(tick);
  const std::int64_t end = start + kTickMs;
  auto rate = FirstFrom(rates_, start + 1);
  auto bolus = FirstFrom(boluses_, start + 1);
  const auto inTick = [end](const auto& it, const auto& list) {
    return it != list.end() && it->tick < end;
  };
  while (inTick(rate, rates_) || inTick(bolus, boluses_)) {
    const bool rateFirst =
        inTick(rate, rates_) && (!inTick(bolus, boluses_) || rate->tick <= bolus->tick);
    const auto& entry = rateFirst ? *rate++ : *bolus++;
    input.events.push_back({static_cast<int>(entry.tick - start),
                            rateFirst ? TickEvent::Kind::Rate : TickEvent::Kind::Bolus,
                            entry.value});
  }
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
