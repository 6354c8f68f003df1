# CMake generated Testfile for 
# Source directory: /work/wt-report/bedside
# Build directory: /work/wt-report/tmp/rep/fresh/bedside
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
