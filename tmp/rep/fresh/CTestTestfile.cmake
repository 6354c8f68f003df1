# CMake generated Testfile for 
# Source directory: /work/wt-report
# Build directory: /work/wt-report/tmp/rep/fresh
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("engine")
subdirs("bedside")
subdirs("platform")
subdirs("profiles")
subdirs("routines")
subdirs("window")
subdirs("shell")
subdirs("apps")
subdirs("docs")
subdirs("packaging")
subdirs("tests")
subdirs("bench")
