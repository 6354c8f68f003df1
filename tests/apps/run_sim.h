// velmora-sim run in process: its arguments, and what it printed and returned.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "apps/sim.h"

namespace velmora::sim::testing {

using Args = std::vector<std::string>;

struct Result {
  int code;
  std::string out, err;
};

inline Result RunCommand(const Args& args) {
  std::ostringstream out, err;
  const int code = RunSim(args, out, err);
  return {code, out.str(), err.str()};
}

// The worked patient (male, 40 years, 1.75 m, 70 kg) on `drug`, followed by `extra`.
inline Args PatientArgs(const char* drug, Args extra) {
  Args args = {"--drug", drug,       "--sex", "male",     "--age",
               "40",     "--height", "1.75",  "--weight", "70"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace velmora::sim::testing
