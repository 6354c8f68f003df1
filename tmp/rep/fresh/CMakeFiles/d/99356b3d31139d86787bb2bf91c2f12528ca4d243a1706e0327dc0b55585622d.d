bench/empty_qt_window_autogen/timestamp: \
  /work/wt-report/bench/CMakeLists.txt \
  /work/wt-report/bench/empty_qt_window.cpp \
  /usr/bin/cmake
