tests/faults/data_file_faults_test_autogen/timestamp: \
  /work/wt-report/tests/faults/CMakeLists.txt \
  /work/wt-report/tests/faults/data_file_faults_test.cpp \
  /usr/bin/cmake
