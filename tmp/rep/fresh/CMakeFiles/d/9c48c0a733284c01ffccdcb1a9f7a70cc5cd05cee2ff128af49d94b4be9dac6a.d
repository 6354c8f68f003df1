bench/two_label_clock_autogen/timestamp: \
  /work/wt-report/bench/CMakeLists.txt \
  /work/wt-report/bench/two_label_clock.cpp \
  /usr/bin/cmake
