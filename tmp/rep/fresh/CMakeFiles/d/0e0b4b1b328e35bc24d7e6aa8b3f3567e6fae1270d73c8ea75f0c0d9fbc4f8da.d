window/velmora_trend_chart_autogen/timestamp: \
  /work/wt-report/window/CMakeLists.txt \
  /work/wt-report/window/trend_chart.cpp \
  /work/wt-report/window/trend_chart.h \
  /work/wt-report/window/trend_colours.cpp \
  /work/wt-report/window/trend_colours.h \
  /work/wt-report/window/trend_legend.cpp \
  /work/wt-report/window/trend_legend.h \
  /usr/bin/cmake
