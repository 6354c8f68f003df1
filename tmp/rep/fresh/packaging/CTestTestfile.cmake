# CMake generated Testfile for 
# Source directory: /work/wt-report/packaging
# Build directory: /work/wt-report/tmp/rep/fresh/packaging
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
