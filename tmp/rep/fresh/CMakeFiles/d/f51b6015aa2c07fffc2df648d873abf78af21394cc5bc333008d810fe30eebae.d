apps/remivelmora_autogen/timestamp: \
  /usr/share/cmake/CLI11/CLI11Config.cmake \
  /usr/share/cmake/CLI11/CLI11ConfigVersion.cmake \
  /work/wt-report/apps/CMakeLists.txt \
  /work/wt-report/apps/remivelmora.cpp \
  /usr/bin/cmake
