# CMake generated Testfile for 
# Source directory: /work/wt-report/tests/packaging
# Build directory: /work/wt-report/tmp/rep/fresh/tests/packaging
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[package_test]=] "/work/wt-report/tests/packaging/package_test.sh" "/work/wt-report/tmp/rep/fresh")
set_tests_properties([=[package_test]=] PROPERTIES  LABELS "slow" RUN_SERIAL "TRUE" TIMEOUT "300" _BACKTRACE_TRIPLES "/work/wt-report/tests/packaging/CMakeLists.txt;4;add_test;/work/wt-report/tests/packaging/CMakeLists.txt;0;")
add_test([=[help_pdf_test]=] "/work/wt-report/tests/packaging/help_pdf_test.sh" "/work/wt-report/tmp/rep/fresh/bin/velmhelp.pdf")
set_tests_properties([=[help_pdf_test]=] PROPERTIES  LABELS "unit" _BACKTRACE_TRIPLES "/work/wt-report/tests/packaging/CMakeLists.txt;7;add_test;/work/wt-report/tests/packaging/CMakeLists.txt;0;")
add_test([=[man_page_test]=] "/work/wt-report/tests/packaging/man_page_test.sh" "/work/wt-report/tmp/rep/fresh/packaging/velmora-sim.1")
set_tests_properties([=[man_page_test]=] PROPERTIES  LABELS "unit" _BACKTRACE_TRIPLES "/work/wt-report/tests/packaging/CMakeLists.txt;10;add_test;/work/wt-report/tests/packaging/CMakeLists.txt;0;")
