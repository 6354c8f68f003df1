tests/window/case_report_test_autogen/timestamp: \
  /work/wt-report/tests/window/CMakeLists.txt \
  /work/wt-report/tests/window/case_report_test.cpp \
  /usr/bin/cmake
