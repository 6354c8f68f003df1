tests/shell/contrast_test_autogen/timestamp: \
  /work/wt-report/tests/shell/CMakeLists.txt \
  /work/wt-report/tests/shell/contrast_test.cpp \
  /usr/bin/cmake
