tests/window/dosing_plan_test_autogen/timestamp: \
  /work/wt-report/tests/window/CMakeLists.txt \
  /work/wt-report/tests/window/dosing_plan_test.cpp \
  /usr/bin/cmake
