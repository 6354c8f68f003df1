docs/velmora_helpdoc_autogen/timestamp: \
  /work/wt-report/docs/CMakeLists.txt \
  /work/wt-report/docs/helpdoc.cpp \
  /usr/bin/cmake
