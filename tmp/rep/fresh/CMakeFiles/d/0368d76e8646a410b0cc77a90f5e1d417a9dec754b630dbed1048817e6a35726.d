tests/platform/platform_timer_test_autogen/timestamp: \
  /work/wt-report/tests/platform/CMakeLists.txt \
  /work/wt-report/tests/platform/threaded_timer_test.cpp \
  /usr/bin/cmake
