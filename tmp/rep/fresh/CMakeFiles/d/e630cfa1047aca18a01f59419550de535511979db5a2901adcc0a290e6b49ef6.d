tests/profiles/profiles_test_autogen/timestamp: \
  /work/wt-report/tests/profiles/CMakeLists.txt \
  /work/wt-report/tests/profiles/profiles_test.cpp \
  /usr/bin/cmake
