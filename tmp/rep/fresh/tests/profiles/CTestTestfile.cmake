# CMake generated Testfile for 
# Source directory: /work/wt-report/tests/profiles
# Build directory: /work/wt-report/tmp/rep/fresh/tests/profiles
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[profiles_test]=] "/work/wt-report/tmp/rep/fresh/bin/profiles_test")
set_tests_properties([=[profiles_test]=] PROPERTIES  ENVIRONMENT "LC_ALL=C.UTF-8;TZ=UTC;XDG_CONFIG_HOME=/work/wt-report/tmp/rep/fresh/test-settings/profiles_test;XDG_DATA_HOME=/work/wt-report/tmp/rep/fresh/test-data/profiles_test;QT_QPA_PLATFORM=offscreen:configfile=/work/wt-report/tests/support/desktop_screen.json" LABELS "unit;gui" TIMEOUT "300" _BACKTRACE_TRIPLES "/work/wt-report/cmake/Velmora.cmake;31;add_test;/work/wt-report/tests/profiles/CMakeLists.txt;2;velmora_add_test;/work/wt-report/tests/profiles/CMakeLists.txt;0;")
