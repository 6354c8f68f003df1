tests/faults/bad_input_test_autogen/timestamp: \
  /work/wt-report/tests/faults/CMakeLists.txt \
  /work/wt-report/tests/faults/bad_input_test.cpp \
  /usr/bin/cmake
