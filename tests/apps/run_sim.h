// velmora-sim run in process: its arguments, and what it printed and returned.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <sstream>
#include <string>
#include <utility>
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

// The options that good arguments give.
inline SimOptions Parsed(const Args& args) {
  SimOptions options;
  std::string message;
  EXPECT_TRUE(ParseSimArguments(args, options, message)) << message;
  return options;
}

// The run of options no argument can give: what stands behind the checks.
inline Result RunParsed(const SimOptions& options) {
  std::ostringstream out, err;
  const int code = RunSimulation(options, out, err);
  return {code, out.str(), err.str()};
}

// The worked patient (male, 40 years, 1.75 m, 70 kg) on `drug`, followed by `extra`.
inline Args PatientArgs(const char* drug, Args extra) {
  Args args = {"--drug", drug,       "--sex", "male",     "--age",
               "40",     "--height", "1.75",  "--weight", "70"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

inline Args Remifentanil(Args extra) {
  return PatientArgs("remifentanil", std::move(extra));
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The comma-separated numbers of one output line.
inline std::vector<double> Fields(const std::string& line) {
  std::vector<double> fields;
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end) {
    double value = 0;
    const auto [next, ec] = std::from_chars(p, end, value);
    EXPECT_EQ(ec, std::errc()) << line;
    fields.push_back(value);
    p = next == end ? end : next + 1;
  }
  return fields;
}

}  // namespace velmora::sim::testing
