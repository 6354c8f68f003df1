tests/shell/startup_test_autogen/timestamp: \
  /work/wt-report/tests/shell/CMakeLists.txt \
  /work/wt-report/tests/shell/startup_test.cpp \
  /usr/bin/cmake
