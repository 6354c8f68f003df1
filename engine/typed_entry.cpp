#include "engine/typed_entry.h"

#include <cmath>

#include "engine/number_rule.h"

namespace velmora {

namespace {

constexpr std::string_view kMlPerHour = "ml/h";
constexpr std::string_view kMl = "ml";

TypedEntryReading Refused(TypedEntryError error, int errorPos = 0) {
  return {std::nullopt, error, errorPos};
}

// The text before `unit` and the blanks before it, or nothing when the text does not end in it.
// A text of blanks alone stays whole, so that the number rule says where it ran out.
std::optional<std::string_view> BeforeUnit(std::string_view text, std::string_view unit) {
  if (!text.ends_with(unit)) return std::nullopt;
  const std::string_view number = text.substr(0, text.size() - unit.size());
  const std::size_t last = number.find_last_not_of(' ');
  return last == std::string_view::npos ? number : number.substr(0, last + 1);
}

// The number as typed, in `unit`; `value` is left for the caller to convert.
TypedEntryReading ReadNumberIn(std::string_view number, TypedUnit unit, std::string_view unitText) {
  const ParsedNumber parsed = ParseNumber(number);
  if (parsed.errorPos != 0) return Refused(TypedEntryError::NotANumber, parsed.errorPos);
  // The rule alone reads "e5" as 0; a number has a digit before its exponent.
  const NumberReading reading = ReadNumber(number);
  if (reading.kind == NumberReading::Kind::BeyondDoubleRange) {
    return Refused(TypedEntryError::BeyondRange);
  }
  if (!reading.IsNumber()) return Refused(TypedEntryError::NotANumber, 1);
  return {TypedEntry{reading.value, unit, unitText, reading.value}, TypedEntryError::None, 0};
}

bool AboveZero(double value) {
  return value > 0 && std::isfinite(value);
}

TypedEntryReading WithValue(TypedEntryReading reading, double value) {
  if (!std::isfinite(value)) return Refused(TypedEntryError::BeyondRange);
  reading.entry->value = value;
  return reading;
}

}  // namespace

TypedEntryReading ReadTypedRate(std::string_view text, double concentrationPerMl, double weightKg,
                                const DrugKinetics& drug) {
  const std::optional<std::string_view> number = BeforeUnit(text, kMlPerHour);
  if (!number) return ReadNumberIn(text, TypedUnit::DrugUnit, drug.rateUnit);
  TypedEntryReading reading = ReadNumberIn(*number, TypedUnit::MlPerHour, kMlPerHour);
  if (!reading.entry) return reading;
  if (!AboveZero(concentrationPerMl)) return Refused(TypedEntryError::NoConcentration);
  if (!AboveZero(weightKg)) return Refused(TypedEntryError::NoWeight);
  const double perKgPerHour = reading.entry->typed * concentrationPerMl / weightKg;
  // A rate per hour stays as it is; one per minute is a sixtieth of it.
  const double unitsPerHour = 60 / MinutesPerRateUnit(drug.ratePerMinuteFactor);
  return WithValue(reading, perKgPerHour / unitsPerHour);
}

TypedEntryReading ReadTypedBolus(std::string_view text, double concentrationPerMl,
                                 const DrugKinetics& drug) {
  const std::optional<std::string_view> number = BeforeUnit(text, kMl);
  if (!number) return ReadNumberIn(text, TypedUnit::DrugUnit, drug.doseUnit);
  TypedEntryReading reading = ReadNumberIn(*number, TypedUnit::Ml, kMl);
  if (!reading.entry) return reading;
  if (!AboveZero(concentrationPerMl)) return Refused(TypedEntryError::NoConcentration);
  return WithValue(reading, reading.entry->typed * concentrationPerMl);
}

}  // namespace velmora
