// What has been given: the drug since Start, boluses included, its volume at the syringe's
// concentration, and when a syringe runs empty. Exact sums over the record's entries, not an
// integration: each rate acts from its millisecond until the next change (pieces of rate x
// duration), each bolus at its millisecond, each at the weight of the patient holding then.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/infusion_record.h"

namespace velmora {

struct DoseGiven {
  double perKg = 0;  // mg/kg or mcg/kg: the pieces and boluses per kg, summed
  double dose = 0;   // mg or mcg: each piece and bolus at its weight, summed
};

// What the record gave from `fromMs` to `untilMs` after Start, both included: a bolus at either
// end counts. The sums go in time order, a bolus before the piece that starts at its time.
DoseGiven DoseBetween(const InfusionRecord& record, std::int64_t fromMs, std::int64_t untilMs);

// Since Start, up to and with `untilMs`.
inline DoseGiven DoseSinceStart(const InfusionRecord& record, std::int64_t untilMs) {
  return DoseBetween(record, 0, untilMs);
}

// The volume of `dose` (mg or mcg) at `concentrationPerMl` (mg/ml or mcg/ml, above 0).
inline double VolumeMl(double dose, double concentrationPerMl) {
  return dose / concentrationPerMl;
}

// When a syringe of `volumeMl` at `concentrationPerMl`, put in `putInMs` after Start, runs
// empty, in ms after Start (not rounded): it gives the rates recorded from then, the last going
// on, and the boluses from `putInMs` on. The time lies in the past when the record already
// emptied it; nothing when the rate it ends on is 0 and it never does.
std::optional<double> SyringeEmptyMs(const InfusionRecord& record, std::int64_t putInMs,
                                     double volumeMl, double concentrationPerMl);

}  // namespace velmora
