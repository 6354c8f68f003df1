// main() for GUI test binaries: one application object for all tests of the binary.
#include <gtest/gtest.h>

#include "platform/application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  velmora::VelmoraApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
