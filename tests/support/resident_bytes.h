// The process's resident memory, for tests that check a long run does not grow.
#pragma once

#include <unistd.h>

#include <fstream>

namespace velmora::testing {

inline long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace velmora::testing
