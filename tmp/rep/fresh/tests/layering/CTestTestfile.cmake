# CMake generated Testfile for 
# Source directory: /work/wt-report/tests/layering
# Build directory: /work/wt-report/tmp/rep/fresh/tests/layering
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[include_direction_test]=] "/work/wt-report/tests/layering/include_direction.sh" "/work/wt-report")
set_tests_properties([=[include_direction_test]=] PROPERTIES  LABELS "unit" TIMEOUT "60" _BACKTRACE_TRIPLES "/work/wt-report/tests/layering/CMakeLists.txt;2;add_test;/work/wt-report/tests/layering/CMakeLists.txt;0;")
