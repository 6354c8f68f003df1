tests/window/trend_window_test_autogen/timestamp: \
  /work/wt-report/tests/window/CMakeLists.txt \
  /work/wt-report/tests/window/trend_window_test.cpp \
  /usr/bin/cmake
