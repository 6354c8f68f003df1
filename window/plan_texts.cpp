/*
 * Fills in the request a plan is made from and words the plan's steps for display. The drug alone
 * decides the rate step and the default syringe strength. A step's text is put together from
 * separate time, bolus and rate texts, which take what they need from the context passed in; its
 * profile must be set wherever a dose or rate is worded. Nothing is kept between calls.
 */
#include "window/plan_texts.h"

#include <cmath>

#include "platform/formats.h"

namespace velmora {

namespace {

// Millilitres to one decimal: what a syringe pump is set in.
QString Millilitres(double ml) {
  return QString::number(ml, 'f', 1);
}

}  // namespace

double PlanRateStep(const DrugProfile& profile) {
  return profile.drug == Drug::Propofol ? 0.1 : 0.01;
}

double DefaultSyringePerMl(const DrugProfile& profile) {
  return profile.drug == Drug::Propofol ? 10 : 50;
}

PlanRequest PlanRequestFor(const DrugProfile& profile, double target, std::size_t row,
                           double changeEverySeconds) {
  PlanRequest request;
  request.target = target;
  request.row = row;
  request.changeEverySeconds = changeEverySeconds;
  request.rateStep = PlanRateStep(profile);
  request.minBolusPerKg = 0.1;
  request.bolusStepDose = 1;
  return request;
}

QString PlanTimeText(std::size_t tick, const PlanTextContext& context) {
  const auto ms = static_cast<std::int64_t>(tick) * kTickSeconds * 1000;
  // Without a start time there is no clock time to give, so the step is told as an offset from
  // Start.
  if (!context.startTime) return QStringLiteral("Start + ") + DurationText(ms);
  return LongTimeText(ToDays(context.startTime->addMSecs(ms)));
}

QString PlanBolusText(double bolusPerKg, const PlanTextContext& context) {
  // The volume comes from the rounded dose, so the two figures agree: 0.5 per kg at 73 kg is 36.5,
  // shown as 37, and at 10 per ml 3.7 ml.
  const double dose = std::round(bolusPerKg * context.weightKg);
  QString text = QString::number(dose, 'f', 0) + u' ' + context.profile->doseUnit;
  if (context.syringePerMl > 0) {
    text +=
        QStringLiteral(" (") + Millilitres(dose / context.syringePerMl) + QStringLiteral(" ml)");
  }
  return text;
}

QString PlanRateText(double rate, const PlanTextContext& context) {
  const QString own = FormatShortest(rate) + u' ' + context.profile->rateUnit;
  // Also keeps a zero concentration out of the division below.
  if (context.syringePerMl <= 0) return own;
  // Per kg to whole body, then per minute to per hour: with a factor of 1, 0.1 at 70 kg is 420 an
  // hour, or 8.4 ml/h at 50 per ml.
  const double perHour = rate * context.weightKg * context.profile->ratePerMinuteFactor * 60;
  return Millilitres(perHour / context.syringePerMl) + QStringLiteral(" ml/h (") + own + u')';
}

QString PlanStepText(const BedsideStep& step, bool now, const PlanTextContext& context) {
  QString text = now ? QStringLiteral("Now: ") : PlanTimeText(step.tick, context) + u':' + u' ';
  if (step.bolusPerKg > 0) {
    text +=
        QStringLiteral("bolus ") + PlanBolusText(step.bolusPerKg, context) + QStringLiteral(". ");
  }
  if (step.rate > 0) {
    text += PlanRateText(step.rate, context);
  } else {
    // Capitalised as a sentence of its own after "Now: " or a bolus, lower case straight after a
    // time.
    text += step.bolusPerKg > 0 || now ? QStringLiteral("Pump off.") : QStringLiteral("pump off");
  }
  return text;
}

QString PlanNextText(const BedsideStep& step, const PlanTextContext& context) {
  const QString rate = step.rate > 0 ? FormatShortest(step.rate) + u' ' + context.profile->rateUnit
                                     : QStringLiteral("pump off");
  return QStringLiteral("Next ") + PlanTimeText(step.tick, context) + QStringLiteral(": ") + rate;
}

}  // namespace velmora
