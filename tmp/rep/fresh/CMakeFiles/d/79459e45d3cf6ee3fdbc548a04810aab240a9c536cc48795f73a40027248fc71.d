tests/window/number_texts_test_autogen/timestamp: \
  /work/wt-report/tests/window/CMakeLists.txt \
  /work/wt-report/tests/window/number_texts_test.cpp \
  /usr/bin/cmake
