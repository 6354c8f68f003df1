// Texts whose part before the exponent has a digit or has none, and the one answer every reader
// of typed numbers gives them: the engine, the main window's edits and velmora-sim's options.
// The number rule alone reads a text without a digit there ("e5", ".e5") as 0. Qt-free, so that
// the engine's tests can use it too; no text has a blank, which velmora-sim refuses on its own.
#pragma once

namespace velmora::testing {

struct MantissaText {
  const char* text;
  bool isNumber;
  double value;  // when a number; 1 is a good age, height, weight, rate and bolus for both drugs
};

inline constexpr MantissaText kMantissaTexts[] = {
    {"e5", false, 0},  {"-e5", false, 0},  {"+e5", false, 0},   {"E0", false, 0},
    {".e5", false, 0}, {"-.e5", false, 0}, {"+.E-3", false, 0}, {".1e1", true, 1},
    {"1.e0", true, 1}, {"10e-1", true, 1}, {"+.1E1", true, 1},  {"0.01e2", true, 1},
};

}  // namespace velmora::testing
