bench/one_label_window_autogen/timestamp: \
  /work/wt-report/bench/CMakeLists.txt \
  /work/wt-report/bench/one_label_window.cpp \
  /usr/bin/cmake
