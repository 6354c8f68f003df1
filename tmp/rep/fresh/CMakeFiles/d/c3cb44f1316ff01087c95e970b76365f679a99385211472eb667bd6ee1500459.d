routines/velmora_routines_autogen/timestamp: \
  /work/wt-report/routines/CMakeLists.txt \
  /work/wt-report/routines/routines.cpp \
  /work/wt-report/routines/routines.h \
  /usr/bin/cmake
