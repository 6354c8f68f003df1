tests/platform/platform_tone_test_autogen/timestamp: \
  /work/wt-report/tests/platform/CMakeLists.txt \
  /work/wt-report/tests/platform/tone_test.cpp \
  /usr/bin/cmake
