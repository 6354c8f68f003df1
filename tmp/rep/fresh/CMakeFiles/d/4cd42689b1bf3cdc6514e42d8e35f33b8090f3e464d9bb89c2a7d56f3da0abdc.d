apps/velmora-sim_autogen/timestamp: \
  /usr/share/cmake/CLI11/CLI11Config.cmake \
  /usr/share/cmake/CLI11/CLI11ConfigVersion.cmake \
  /work/wt-report/apps/CMakeLists.txt \
  /work/wt-report/apps/velmora_sim.cpp \
  /usr/bin/cmake
