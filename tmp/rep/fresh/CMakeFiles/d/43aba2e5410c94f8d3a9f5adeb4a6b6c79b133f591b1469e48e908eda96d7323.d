profiles/velmora_profiles_autogen/timestamp: \
  /work/wt-report/profiles/CMakeLists.txt \
  /work/wt-report/profiles/disclaimer.h \
  /work/wt-report/profiles/drug_profile.h \
  /work/wt-report/profiles/icons.cpp \
  /work/wt-report/profiles/icons.h \
  /work/wt-report/profiles/icons.qrc \
  /work/wt-report/profiles/kinetics_texts.cpp \
  /work/wt-report/profiles/kinetics_texts.h \
  /work/wt-report/profiles/propofol.cpp \
  /work/wt-report/profiles/remifentanil.cpp \
  /usr/bin/cmake
