// A day of both drugs for the interaction benchmarks: the worked patient, Start at one moment, a
// rate each hour.
#pragma once

#include <cstdint>

#include "bedside/case_record.h"

namespace velmora::bench {

inline constexpr std::int64_t kStart = 1'800'000'000'000;
// 17,280 ticks; the benchmarks multiply it by 5000 ms to make their first update at the day's end.
inline constexpr int kTicksPerDay = 24 * 60 * 60 / 5;
inline const PatientRecord kPatient{40, 1.75, 70, true};

inline CaseRecord DayRecord(const char* drug, const char* model, const char* rateUnit,
                            const char* doseUnit, double rate) {
  CaseRecord record;
  record.header.drug = drug;
  record.header.model = model;
  record.header.rateUnit = rateUnit;
  record.header.doseUnit = doseUnit;
  record.header.patient = kPatient;
  record.header.wallStartMs = kStart;
  record.events.push_back({0, CaseEventKind::Start, 0, ""});
  // Hour 0 puts a rate at time 0 too, pushed after Start, so the events stay in time order.
  for (int hour = 0; hour < 24; ++hour) {
    // The factor climbs from 1 to 1.4 and wraps every five hours: a rate of 6 gives 6, 6.6, 7.2,
    // 7.8, 8.4, then 6 again at hour 5.
    record.events.push_back({std::int64_t{hour} * 3'600'000, CaseEventKind::Rate,
                             rate * (1 + 0.1 * (hour % 5)), rateUnit});
  }
  return record;
}

inline CaseRecord PropofolDay() {
  return DayRecord("propofol", "schnider", "mg/kg/hr", "mg", 6);
}
inline CaseRecord RemifentanilDay() {
  return DayRecord("remifentanil", "minto", "mcg/kg/min", "mcg", 0.2);
}

}  // namespace velmora::bench
