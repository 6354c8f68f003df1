# CMake generated Testfile for 
# Source directory: /work/wt-report/tests/apps
# Build directory: /work/wt-report/tmp/rep/fresh/tests/apps
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[velmora_sim_test]=] "/work/wt-report/tmp/rep/fresh/bin/velmora_sim_test")
set_tests_properties([=[velmora_sim_test]=] PROPERTIES  ENVIRONMENT "LC_ALL=C.UTF-8;TZ=UTC;XDG_CONFIG_HOME=/work/wt-report/tmp/rep/fresh/test-settings/velmora_sim_test;XDG_DATA_HOME=/work/wt-report/tmp/rep/fresh/test-data/velmora_sim_test" LABELS "unit" TIMEOUT "300" _BACKTRACE_TRIPLES "/work/wt-report/cmake/Velmora.cmake;31;add_test;/work/wt-report/tests/apps/CMakeLists.txt;2;velmora_add_test;/work/wt-report/tests/apps/CMakeLists.txt;0;")
add_test([=[sim_report_test]=] "/work/wt-report/tmp/rep/fresh/bin/sim_report_test")
set_tests_properties([=[sim_report_test]=] PROPERTIES  ENVIRONMENT "LC_ALL=C.UTF-8;TZ=UTC;XDG_CONFIG_HOME=/work/wt-report/tmp/rep/fresh/test-settings/sim_report_test;XDG_DATA_HOME=/work/wt-report/tmp/rep/fresh/test-data/sim_report_test" LABELS "unit" TIMEOUT "300" _BACKTRACE_TRIPLES "/work/wt-report/cmake/Velmora.cmake;31;add_test;/work/wt-report/tests/apps/CMakeLists.txt;8;velmora_add_test;/work/wt-report/tests/apps/CMakeLists.txt;0;")
