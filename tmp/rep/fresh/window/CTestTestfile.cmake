# CMake generated Testfile for 
# Source directory: /work/wt-report/window
# Build directory: /work/wt-report/tmp/rep/fresh/window
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
