# CMake generated Testfile for 
# Source directory: /work/wt-report/tests/bedside
# Build directory: /work/wt-report/tmp/rep/fresh/tests/bedside
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[bedside_test]=] "/work/wt-report/tmp/rep/fresh/bin/bedside_test")
set_tests_properties([=[bedside_test]=] PROPERTIES  ENVIRONMENT "LC_ALL=C.UTF-8;TZ=UTC;XDG_CONFIG_HOME=/work/wt-report/tmp/rep/fresh/test-settings/bedside_test;XDG_DATA_HOME=/work/wt-report/tmp/rep/fresh/test-data/bedside_test" LABELS "unit" TIMEOUT "300" _BACKTRACE_TRIPLES "/work/wt-report/cmake/Velmora.cmake;31;add_test;/work/wt-report/tests/bedside/CMakeLists.txt;1;velmora_add_test;/work/wt-report/tests/bedside/CMakeLists.txt;0;")
