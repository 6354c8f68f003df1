tests/window/data_log_test_autogen/timestamp: \
  /work/wt-report/tests/window/CMakeLists.txt \
  /work/wt-report/tests/window/data_log_test.cpp \
  /usr/bin/cmake
