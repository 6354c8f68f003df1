bench/run_log_bench_autogen/timestamp: \
  /work/wt-report/bench/CMakeLists.txt \
  /work/wt-report/bench/run_log_bench.cpp \
  /usr/bin/cmake
