tests/faults/endurance_test_autogen/timestamp: \
  /work/wt-report/tests/faults/CMakeLists.txt \
  /work/wt-report/tests/faults/endurance_test.cpp \
  /usr/bin/cmake
