tests/shell/accessibility_test_autogen/timestamp: \
  /work/wt-report/tests/shell/CMakeLists.txt \
  /work/wt-report/tests/shell/accessibility_test.cpp \
  /usr/bin/cmake
