// The number rule for every typed number: point as decimal separator whatever the locale.
// Shared by the programs' edits and velmora-sim; standard library only.
#pragma once

#include <optional>
#include <string_view>

namespace velmora {

struct ParsedNumber {
  long double value = 0;  // formed in extended precision
  int errorPos = 0;       // 0 when the whole text was read, else the 1-based stop position
};

ParsedNumber ParseNumber(std::string_view text);

// Stores an extended value as a double; throws FloatingPointOverflow beyond the double range.
double StoreAsDouble(long double value);

// What a typed text holds: a number, no number, or a number a double cannot hold. The
// programs' edits and velmora-sim read every number through this, and each decides what a
// refusal means to its user. A number has a digit before any exponent: the rule alone reads
// "e5" and ".e5" as 0, a value no one typed.
struct NumberReading {
  enum class Kind { Number, NotANumber, BeyondDoubleRange };
  Kind kind = Kind::NotANumber;
  double value = 0;  // when a number

  bool IsNumber() const { return kind == Kind::Number; }
  std::optional<double> number() const { return IsNumber() ? std::optional(value) : std::nullopt; }
  double ValueOr(double otherwise) const { return IsNumber() ? value : otherwise; }
};

NumberReading ReadNumber(std::string_view text);

}  // namespace velmora
