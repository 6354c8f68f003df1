tests/velmora_test_support_autogen/timestamp: \
  /work/wt-report/tests/CMakeLists.txt \
  /work/wt-report/tests/support/data_file.h \
  /work/wt-report/tests/support/fake_services.cpp \
  /work/wt-report/tests/support/fake_services.h \
  /work/wt-report/tests/support/gui_main.cpp \
  /work/wt-report/tests/support/placed.h \
  /work/wt-report/tests/support/program_window.h \
  /work/wt-report/tests/support/programs.h \
  /work/wt-report/tests/support/resident_bytes.h \
  /work/wt-report/tests/support/scoped_locale.h \
  /work/wt-report/tests/support/start_program.h \
  /usr/bin/cmake
