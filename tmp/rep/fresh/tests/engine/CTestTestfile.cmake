# CMake generated Testfile for 
# Source directory: /work/wt-report/tests/engine
# Build directory: /work/wt-report/tmp/rep/fresh/tests/engine
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[engine_test]=] "/work/wt-report/tmp/rep/fresh/bin/engine_test")
set_tests_properties([=[engine_test]=] PROPERTIES  ENVIRONMENT "LC_ALL=C.UTF-8;TZ=UTC;XDG_CONFIG_HOME=/work/wt-report/tmp/rep/fresh/test-settings/engine_test;XDG_DATA_HOME=/work/wt-report/tmp/rep/fresh/test-data/engine_test" LABELS "unit" TIMEOUT "300" _BACKTRACE_TRIPLES "/work/wt-report/cmake/Velmora.cmake;31;add_test;/work/wt-report/tests/engine/CMakeLists.txt;1;velmora_add_test;/work/wt-report/tests/engine/CMakeLists.txt;0;")
add_test([=[pinned_bits_current]=] "/root/.pyenv/shims/python3" "/work/wt-report/tests/engine/pinned_bits.py" "--check" "/work/wt-report/tests/engine/pinned_bits.inc")
set_tests_properties([=[pinned_bits_current]=] PROPERTIES  LABELS "unit" _BACKTRACE_TRIPLES "/work/wt-report/tests/engine/CMakeLists.txt;11;add_test;/work/wt-report/tests/engine/CMakeLists.txt;0;")
add_test([=[eleveld_reference_current]=] "/root/.pyenv/shims/python3" "/work/wt-report/tests/engine/eleveld_reference.py" "--check" "/work/wt-report/tests/engine/eleveld_reference.inc")
set_tests_properties([=[eleveld_reference_current]=] PROPERTIES  LABELS "unit" _BACKTRACE_TRIPLES "/work/wt-report/tests/engine/CMakeLists.txt;14;add_test;/work/wt-report/tests/engine/CMakeLists.txt;0;")
add_test([=[engine_row_stack_test]=] "/work/wt-report/tmp/rep/fresh/bin/engine_row_stack_test")
set_tests_properties([=[engine_row_stack_test]=] PROPERTIES  ENVIRONMENT "LC_ALL=C.UTF-8;TZ=UTC;XDG_CONFIG_HOME=/work/wt-report/tmp/rep/fresh/test-settings/engine_row_stack_test;XDG_DATA_HOME=/work/wt-report/tmp/rep/fresh/test-data/engine_row_stack_test" LABELS "unit" TIMEOUT "300" _BACKTRACE_TRIPLES "/work/wt-report/cmake/Velmora.cmake;31;add_test;/work/wt-report/tests/engine/CMakeLists.txt;19;velmora_add_test;/work/wt-report/tests/engine/CMakeLists.txt;0;")
add_test([=[engine_threads_test]=] "/work/wt-report/tmp/rep/fresh/bin/engine_threads_test")
set_tests_properties([=[engine_threads_test]=] PROPERTIES  ENVIRONMENT "LC_ALL=C.UTF-8;TZ=UTC;XDG_CONFIG_HOME=/work/wt-report/tmp/rep/fresh/test-settings/engine_threads_test;XDG_DATA_HOME=/work/wt-report/tmp/rep/fresh/test-data/engine_threads_test" LABELS "unit;threads" TIMEOUT "300" _BACKTRACE_TRIPLES "/work/wt-report/cmake/Velmora.cmake;31;add_test;/work/wt-report/tests/engine/CMakeLists.txt;25;velmora_add_test;/work/wt-report/tests/engine/CMakeLists.txt;0;")
