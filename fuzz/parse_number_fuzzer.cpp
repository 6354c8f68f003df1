// Holds ParseNumber to an independent reading of the same grammar: a regular expression for
// acceptance and the C library's strtold for the value. Both must agree on every input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "engine/engine.h"
#include "engine/number_rule.h"

namespace {

// std::regex recurses per character; longer inputs only check that nothing crashes.
constexpr std::size_t kOracleMaxLength = 512;

struct Reading {
  bool accepted = false;
  long double value = 0;
};

// The groups are sign, integer digits, point with decimals, and exponent. The grammar alone is too
// loose, so the checks after the match refuse what it lets through.
Reading ReadIndependently(const std::string& text) {
  static const std::regex grammar(R"(^ *([+-]?)([0-9]*)(\.[0-9]*)?([eE][+-]?[0-9]+)?$)");
  std::smatch m;
  if (!std::regex_match(text, m, grammar)) return {};
  // Blanks or a lone sign are refused, but an exponent alone passes: "e5" is accepted. Empty text
  // stops at the first test, so back() never sees it. "1." is refused, "1.e5" is not.
  const bool nothingAfterSign = m[2].length() == 0 && !m[3].matched && !m[4].matched;
  if (nothingAfterSign || text.back() == '.') return {};
  const bool negative = m[1] == "-";
  // With no digit, as in "-e5" or ".e5", strtold converts nothing and returns plain zero, so the
  // signed zero is made here.
  const bool noDigits = m[2].length() == 0 && m[3].length() <= 1;
  if (noDigits) return {true, negative ? -0.0L : 0.0L};
  return {true, std::strtold(text.c_str(), nullptr)};
}

// -0 == 0 holds, so the sign bit is compared as well.
bool SameValue(long double a, long double b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

[[noreturn]] void Disagree(const std::string& text, const char* what, long double mine,
                           long double theirs) {
  std::fprintf(stderr, "ParseNumber disagrees on \"%s\": %s (mine %.21Lg, independent %.21Lg)\n",
               text.c_str(), what, mine, theirs);
  std::abort();
}

// A value too large for a double, such as 1e400, must raise FloatingPointOverflow; any other must
// come back as the plain cast gives it.
void CheckStore(const std::string& text, long double value) {
  const bool overflows = std::isinf(static_cast<double>(value));
  try {
    const double stored = velmora::StoreAsDouble(value);
    if (overflows || stored != static_cast<double>(value)) {
      Disagree(text, "stored value", stored, value);
    }
  } catch (const velmora::FloatingPointOverflow&) {
    if (!overflows) Disagree(text, "overflow raised for a storable value", value, value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const velmora::ParsedNumber parsed = velmora::ParseNumber(text);
  // Zero means accepted; an error position may reach one past the length. This holds for long
  // inputs too, hence its place before the cutoff.
  if (parsed.errorPos < 0 || static_cast<std::size_t>(parsed.errorPos) > size + 1) {
    Disagree(text, "error position out of range", parsed.errorPos, 0);
  }
  if (size > kOracleMaxLength) return 0;

  const Reading independent = ReadIndependently(text);
  if (independent.accepted != (parsed.errorPos == 0)) {
    Disagree(text, "acceptance", parsed.errorPos, independent.accepted);
  }
  if (!independent.accepted) return 0;
  if (!SameValue(parsed.value, independent.value)) {
    Disagree(text, "value", parsed.value, independent.value);
  }
  CheckStore(text, parsed.value);
  return 0;
}
