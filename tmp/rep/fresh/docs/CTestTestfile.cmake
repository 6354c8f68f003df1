# CMake generated Testfile for 
# Source directory: /work/wt-report/docs
# Build directory: /work/wt-report/tmp/rep/fresh/docs
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
