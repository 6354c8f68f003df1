tests/platform/platform_formats_test_autogen/timestamp: \
  /work/wt-report/tests/platform/CMakeLists.txt \
  /work/wt-report/tests/platform/formats_test.cpp \
  /usr/bin/cmake
