window/velmora_report_autogen/timestamp: \
  /work/wt-report/window/CMakeLists.txt \
  /work/wt-report/window/case_report.cpp \
  /work/wt-report/window/case_report.h \
  /work/wt-report/window/case_report_pages.cpp \
  /work/wt-report/window/case_report_pages.h \
  /usr/bin/cmake
