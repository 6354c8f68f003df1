tests/window/window_design_test_autogen/timestamp: \
  /work/wt-report/tests/window/CMakeLists.txt \
  /work/wt-report/tests/window/window_design_test.cpp \
  /usr/bin/cmake
