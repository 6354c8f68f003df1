// The worked plans of the dosing advice, to nine significant digits, for the patient they were
// worked for: the engine's tests and the command line's meet the same figures.
#pragma once

#include <vector>

#include "engine/dosing_advice.h"
#include "engine/drug_kinetics.h"

namespace velmora::testing {

inline const PatientRecord kMale170{40, 1.70, 70, true};

struct Worked {
  const char* name;
  DrugModel model;
  Drug drug;
  std::vector<TargetLevel> targets;
  PlanOptions options;
  std::vector<PlanStep> steps;  // as given, to nine significant digits
};

inline const Worked kWorked[] = {
    {"Schnider, up, down and up again",
     DrugModel::Schnider,
     Drug::Propofol,
     {{0, 4}, {1200, 3}, {1800, 4.5}},
     {.changeEverySeconds = 300, .endSeconds = 2400},
     {{0, 0.992673963, 0},
      {95, 0, 12.4209704},
      {395, 0, 10.9090488},
      {695, 0, 10.2259194},
      {995, 0, 9.65743603},
      {1200, 0, 0},
      {1325, 0, 7.43110158},
      {1625, 0, 5.44772105},
      {1800, 0.46886977, 0},
      {1870, 0, 10.8068649},
      {2170, 0, 10.1366857}}},
    {"Minto, a pump step of 0.01",
     DrugModel::Minto,
     Drug::Remifentanil,
     {{0, 4}},
     {.changeEverySeconds = 600, .rateStep = 0.01, .endSeconds = 1800},
     {{0, 0.977119069, 0}, {90, 0, 0.18}, {690, 0, 0.15}, {1290, 0, 0.15}}},
};

}  // namespace velmora::testing
