bench/trend_bench_autogen/timestamp: \
  /work/wt-report/bench/CMakeLists.txt \
  /work/wt-report/bench/trend_bench.cpp \
  /usr/bin/cmake
