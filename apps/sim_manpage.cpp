// Writes velmora-sim's manual page from its template at build time: the synopsis and the
// options come from the declarations that --help is made from, so that the two say the same.
//   velmora-sim-manpage TEMPLATE OUTPUT
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "apps/sim.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: velmora-sim-manpage TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::ostringstream manualTemplate;
  manualTemplate << in.rdbuf();
  if (!in) {
    std::cerr << "velmora-sim-manpage: cannot read " << argv[1] << '\n';
    return 1;
  }
  try {
    std::ofstream out(argv[2]);
    out << velmora::sim::ManPage(manualTemplate.str());
    if (out.flush()) return 0;
    std::cerr << "velmora-sim-manpage: cannot write " << argv[2] << '\n';
  } catch (const std::invalid_argument& error) {
    std::cerr << "velmora-sim-manpage: " << argv[1] << ": " << error.what() << '\n';
  }
  return 1;
}
