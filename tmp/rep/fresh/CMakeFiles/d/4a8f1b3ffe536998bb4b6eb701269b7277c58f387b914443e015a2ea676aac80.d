tests/window/run_control_test_autogen/timestamp: \
  /work/wt-report/tests/window/CMakeLists.txt \
  /work/wt-report/tests/window/run_control_test.cpp \
  /usr/bin/cmake
