tests/shell/disclaimer_test_autogen/timestamp: \
  /work/wt-report/tests/shell/CMakeLists.txt \
  /work/wt-report/tests/shell/disclaimer_test.cpp \
  /usr/bin/cmake
