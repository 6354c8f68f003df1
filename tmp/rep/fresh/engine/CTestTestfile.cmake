# CMake generated Testfile for 
# Source directory: /work/wt-report/engine
# Build directory: /work/wt-report/tmp/rep/fresh/engine
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
