/*
 * Works out from an infusion record how much drug was given in a time span, and when a syringe put
 * in at some moment runs empty. Both questions are answered by one walk that cuts the record into
 * pieces of constant rate and weight, with boluses as separate steps between them. Each caller
 * adds up the steps and stops the walk once it has its answer.
 */
#include "engine/totals.h"

#include <algorithm>
#include <limits>

#include "engine/drug_kinetics.h"

namespace velmora {

namespace {

constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max();

// One piece of the record at one rate and weight, [startMs, endMs), or a bolus at startMs.
struct Step {
  bool bolus = false;
  std::int64_t startMs = 0, endMs = 0;  // the last piece ends at kForever
  double value = 0;                     // the rate, or the bolus per kg
  double weightKg = 0;
};

// Visits the record from `fromMs` (0 or more) in time order, until `visit` returns false or the
// last piece, which has no end, has been visited.
template <typename Visit>
void Walk(const InfusionRecord& record, std::int64_t fromMs, Visit visit) {
  const auto& rates = record.rateChanges();
  const auto& patients = record.patientChanges();
  const auto& boluses = record.boluses();
  // Rate changes and boluses are stamped in milliseconds, patient changes in whole ticks, although
  // the field is called tick in all three.
  const auto before = [](std::int64_t t, const auto& entry) { return t < entry.tick; };
  auto rate = std::upper_bound(rates.begin(), rates.end(), fromMs, before);
  // Rounding down loses nothing: with 5000 ms ticks, 7000 ms gives tick 1, so a change at tick 1
  // is in force and one at tick 2 lies ahead.
  auto patient = std::upper_bound(patients.begin(), patients.end(), fromMs / kTickMs, before);
  // lower_bound, unlike the searches above, keeps a bolus given exactly at fromMs ahead, so it is
  // still visited.
  auto bolus = std::lower_bound(boluses.begin(), boluses.end(), fromMs,
                                [](const auto& entry, std::int64_t t) { return entry.tick < t; });
  double rateNow = rate == rates.begin() ? 0 : (rate - 1)->value;
  double weight = patient == patients.begin() ? 0 : (patient - 1)->value.weightKg;
  for (std::int64_t t = fromMs;;) {
    if (bolus != boluses.end() && bolus->tick == t) {
      if (!visit(Step{true, t, t, bolus->value, weight})) return;
      ++bolus;
      continue;
    }
    std::int64_t next = kForever;
    if (rate != rates.end()) next = rate->tick;
    if (patient != patients.end()) next = std::min(next, patient->tick * kTickMs);
    if (bolus != boluses.end()) next = std::min(next, bolus->tick);
    if (!visit(Step{false, t, next, rateNow, weight}) || next == kForever) return;
    t = next;
    // Entries at or before t are used up here, so the next piece has a positive length and the
    // walk advances.
    for (; rate != rates.end() && rate->tick <= t; ++rate) rateNow = rate->value;
    for (; patient != patients.end() && patient->tick * kTickMs <= t; ++patient) {
      weight = patient->value.weightKg;
    }
  }
}

double MsPerRateUnit(const InfusionRecord& record) {
  return MinutesPerRateUnit(record.ratePerMinuteFactor()) * 60000;
}

}  // namespace

DoseGiven DoseBetween(const InfusionRecord& record, std::int64_t fromMs, std::int64_t untilMs) {
  const double msPerUnit = MsPerRateUnit(record);
  DoseGiven given;
  Walk(record, std::max<std::int64_t>(fromMs, 0), [&](const Step& step) {
    // A bolus exactly at untilMs still counts, and an untilMs before the start gives zero.
    if (step.startMs > untilMs) return false;
    double perKg = step.value;
    if (!step.bolus) {
      const std::int64_t end = std::min(step.endMs, untilMs);
      // With msPerUnit 3600000, a rate of 10 over 1800000 ms gives 5 per kg, or 350 at 70 kg.
      perKg = step.value * static_cast<double>(end - step.startMs) / msPerUnit;
    }
    given.perKg += perKg;
    given.dose += perKg * step.weightKg;
    return true;
  });
  return given;
}

std::optional<double> SyringeEmptyMs(const InfusionRecord& record, std::int64_t putInMs,
                                     double volumeMl, double concentrationPerMl) {
  putInMs = std::max<std::int64_t>(putInMs, 0);
  const double holds = volumeMl * concentrationPerMl;
  // A syringe holding nothing, or NaN, is empty from the moment it is put in.
  if (!(holds > 0)) return static_cast<double>(putInMs);
  const double msPerUnit = MsPerRateUnit(record);
  double given = 0;
  std::optional<double> emptyMs;
  Walk(record, putInMs, [&](const Step& step) {
    if (step.bolus) {
      given += step.value * step.weightKg;
      if (given >= holds) emptyMs = static_cast<double>(step.startMs);
      return !emptyMs;
    }
    const double perMs = step.value * step.weightKg / msPerUnit;
    if (!(perMs > 0)) return true;
    const double piece =
        step.value * static_cast<double>(step.endMs - step.startMs) / msPerUnit * step.weightKg;
    // An endless piece with a positive rate must empty the syringe; if the last rate is zero, the
    // result stays empty.
    if (step.endMs == kForever || given + piece >= holds) {
      emptyMs = static_cast<double>(step.startMs) + (holds - given) / perMs;
      return false;
    }
    given += piece;
    return true;
  });
  return emptyMs;
}

}  // namespace velmora
