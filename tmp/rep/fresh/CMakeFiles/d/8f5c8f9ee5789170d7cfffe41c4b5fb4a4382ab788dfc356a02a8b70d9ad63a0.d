tests/platform/platform_text_file_test_autogen/timestamp: \
  /work/wt-report/tests/platform/CMakeLists.txt \
  /work/wt-report/tests/platform/text_file_test.cpp \
  /usr/bin/cmake
