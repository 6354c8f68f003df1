// velmora-sim: the engine on the command line.
#include <iostream>
#include <string>
#include <vector>

#include "apps/sim.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = velmora::sim::RunSim(args, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
