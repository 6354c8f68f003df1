tests/window/rate_entry_test_autogen/timestamp: \
  /work/wt-report/tests/window/CMakeLists.txt \
  /work/wt-report/tests/window/rate_entry_test.cpp \
  /usr/bin/cmake
