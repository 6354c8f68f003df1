tests/window/run_resume_test_autogen/timestamp: \
  /work/wt-report/tests/window/CMakeLists.txt \
  /work/wt-report/tests/window/run_resume_test.cpp \
  /usr/bin/cmake
