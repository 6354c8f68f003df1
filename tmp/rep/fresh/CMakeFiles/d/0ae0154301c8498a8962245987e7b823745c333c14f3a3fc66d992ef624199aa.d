tests/platform/platform_services_test_autogen/timestamp: \
  /work/wt-report/tests/platform/CMakeLists.txt \
  /work/wt-report/tests/platform/services_test.cpp \
  /usr/bin/cmake
