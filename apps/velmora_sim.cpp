// velmora-sim: the engine on the command line.
#include <iostream>
#include <string>
#include <vector>

#include "apps/sim.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  int code = 1;
  try {
    code = velmora::sim::RunSim(args, std::cout, std::cerr);
  } catch (const velmora::IntegrationFailure& failure) {
    std::cerr << failure.what() << '\n';  // the integrator's own text, as the programs show it
  }
  std::cout.flush();
  return code;
}
