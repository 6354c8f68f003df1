tests/shell/placement_test_autogen/timestamp: \
  /work/wt-report/tests/shell/CMakeLists.txt \
  /work/wt-report/tests/shell/placement_test.cpp \
  /usr/bin/cmake
