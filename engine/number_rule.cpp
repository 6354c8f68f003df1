// The number rule for typed numbers. Reading is strict (see the header); the value is formed in
// long double by the C library, from a text that has no decimal point, so that no locale can
// change how it is read.
#include "engine/number_rule.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/engine.h"

namespace velmora {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

struct Reader {
  std::string_view text;
  std::size_t pos = 0;

  bool AtEnd() const { return pos == text.size(); }
  bool Accept(char c) {
    if (AtEnd() || text[pos] != c) return false;
    ++pos;
    return true;
  }
  bool AcceptEither(char a, char b) { return Accept(a) || Accept(b); }
  std::string_view Digits() {
    const std::size_t start = pos;
    while (!AtEnd() && IsDigit(text[pos])) ++pos;
    return text.substr(start, pos - start);
  }
  // Where reading stopped, 1-based; the length plus one when the text ran out.
  ParsedNumber Fail() const {
    const std::size_t position = std::min<std::size_t>(pos + 1, INT_MAX);
    return {0, static_cast<int>(position)};
  }
};

// Reads an exponent's digits, saturating at `limit` so that no digit run can overflow.
std::int64_t SaturatedValue(std::string_view digits, std::int64_t limit) {
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > limit) return limit;
  }
  return value;
}

// mantissa × 10^exponent in long double, correctly rounded.
long double Scale(const std::string& mantissa, std::string_view exponentDigits,
                  bool negativeExponent, std::int64_t fractionDigits) {
  // Beyond this exponent every mantissa of this length gives inf or 0, so clamping keeps the
  // result while the arithmetic stays small.
  const std::int64_t limit = static_cast<std::int64_t>(mantissa.size()) + 10000;
  std::int64_t exponent = SaturatedValue(exponentDigits, limit);
  if (negativeExponent) exponent = -exponent;
  exponent -= fractionDigits;

  std::string normalized = mantissa;
  normalized += 'e';
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, exponent).ptr;
  normalized.append(buffer, end);
  return std::strtold(normalized.c_str(), nullptr);
}

// True when the value rounds to infinity as a double: from 2^1024 - 2^970 on (ties go to the
// even neighbour, which is 2^1024).
bool BeyondDoubleRange(long double value) {
  static const long double kOverflow = std::ldexp(1.0L, 1024) - std::ldexp(1.0L, 970);
  return std::fabs(value) >= kOverflow;
}

}  // namespace

ParsedNumber ParseNumber(std::string_view text) {
  Reader in{text};
  while (in.Accept(' ')) {
  }
  const bool negative = in.Accept('-');
  if (!negative) in.Accept('+');
  if (in.AtEnd()) return in.Fail();

  const std::string_view whole = in.Digits();
  std::string_view fraction;
  if (in.Accept('.')) {
    if (in.AtEnd()) return in.Fail();  // a point may not end the text
    fraction = in.Digits();
  }
  std::string_view exponent;
  bool negativeExponent = false;
  if (in.AcceptEither('e', 'E')) {
    negativeExponent = in.Accept('-');
    if (!negativeExponent) in.Accept('+');
    exponent = in.Digits();
    if (exponent.empty()) return in.Fail();
  }
  if (!in.AtEnd()) return in.Fail();

  // A missing digit run counts as 0, so a bare exponent reads as 0.
  std::string mantissa(whole);
  mantissa.append(fraction);
  long double value = 0;
  if (!mantissa.empty()) {
    value = Scale(mantissa, exponent, negativeExponent, static_cast<std::int64_t>(fraction.size()));
  }
  return {negative ? -value : value, 0};
}

double StoreAsDouble(long double value) {
  if (BeyondDoubleRange(value)) throw FloatingPointOverflow();
  return static_cast<double>(value);
}

NumberReading ReadNumber(std::string_view text) {
  const ParsedNumber parsed = ParseNumber(text);
  const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
  if (parsed.errorPos != 0 || std::none_of(mantissa.begin(), mantissa.end(), IsDigit)) {
    return {.kind = NumberReading::Kind::NotANumber};
  }
  if (BeyondDoubleRange(parsed.value)) return {.kind = NumberReading::Kind::BeyondDoubleRange};
  return {.kind = NumberReading::Kind::Number, .value = static_cast<double>(parsed.value)};
}

}  // namespace velmora
