// The plan as a person at the bedside reads it: when each step is due, and its doses in mass
// and in millilitres of the syringe, as the trend's list and the main window's plan line show
// them.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "bedside/bedside_plan.h"
#include "profiles/drug_profile.h"

namespace velmora {

struct PlanTextContext {
  const DrugProfile* profile = nullptr;
  double weightKg = 0;
  double syringePerMl = 0;             // mg/ml or mcg/ml
  std::optional<QDateTime> startTime;  // none before Start
};

// The pump's rate unit's steps as the user confirms them, and the syringe's default.
double PlanRateStep(const DrugProfile& profile);
double DefaultSyringePerMl(const DrugProfile& profile);
// The settings the user does not choose: rates on the confirmed step, whole mg or mcg boluses,
// none under 0.1 per kg.
PlanRequest PlanRequestFor(const DrugProfile& profile, double target, std::size_t row,
                           double changeEverySeconds);

QString PlanTimeText(std::size_t tick, const PlanTextContext& context);    // "10:21:35"
QString PlanBolusText(double bolusPerKg, const PlanTextContext& context);  // "69 mg (6.9 ml)"
QString PlanRateText(double rate, const PlanTextContext& context);  // "86.9 ml/h (12.4 mg/kg/hr)"
// "Now: bolus 69 mg (6.9 ml). Pump off." or "10:21:35: 86.9 ml/h (12.4 mg/kg/hr)".
QString PlanStepText(const BedsideStep& step, bool now, const PlanTextContext& context);
// The step after the one in force, short: "Next 10:21:35: 12.4 mg/kg/hr" or "... pump off".
QString PlanNextText(const BedsideStep& step, const PlanTextContext& context);

}  // namespace velmora
