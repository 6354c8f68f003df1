# CMake generated Testfile for 
# Source directory: /work/wt-report/tests
# Build directory: /work/wt-report/tmp/rep/fresh/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("engine")
subdirs("bedside")
subdirs("apps")
subdirs("platform")
subdirs("profiles")
subdirs("window")
subdirs("shell")
subdirs("packaging")
subdirs("faults")
subdirs("e2e")
subdirs("layering")
