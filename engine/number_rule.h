// The number rule for every typed number: point as decimal separator whatever the locale.
// Shared by the programs' edits and velmora-sim; standard library only.
#pragma once

#include <string_view>

namespace velmora {

struct ParsedNumber {
  long double value = 0;  // formed in extended precision
  int errorPos = 0;       // 0 when the whole text was read, else the 1-based stop position
};

ParsedNumber ParseNumber(std::string_view text);

// Stores an extended value as a double; throws FloatingPointOverflow beyond the double range.
double StoreAsDouble(long double value);

}  // namespace velmora
