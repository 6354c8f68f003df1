# Helpers that keep each library and each test one line in the folder's CMakeLists.

set(VELMORA_WARNINGS -Wall -Wextra -Wpedantic -Werror)

# velmora_add_library(NAME SRCS a.cpp ... DEPS lib ...)
function(velmora_add_library name)
  cmake_parse_arguments(ARG "" "" "SRCS;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SRCS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${VELMORA_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# velmora_add_executable(NAME SRCS ... DEPS ...)
function(velmora_add_executable name)
  cmake_parse_arguments(ARG "" "" "SRCS;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SRCS})
  target_compile_options(${name} PRIVATE ${VELMORA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# velmora_add_test(NAME SRCS ... DEPS ... [GUI] [SLOW] [TIMEOUT SECONDS])
# A GoogleTest binary that ctest runs in the C.UTF-8 locale and UTC, with a settings folder of
# its own, labelled unit (or slow for day-long and hostile runs). GUI tests also get the label gui and Qt's offscreen platform on a
# desktop-sized screen. Without TIMEOUT a test may take 300 s.
function(velmora_add_test name)
  cmake_parse_arguments(ARG "GUI;SLOW;SESSION_BUS" "TIMEOUT" "SRCS;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SRCS})
  target_compile_options(${name} PRIVATE ${VELMORA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  # A test of the session bus gets a bus of its own; no other test reaches the user's, where the
  # programs of the user would take it for a partner.
  if(ARG_SESSION_BUS)
    find_program(VELMORA_DBUS_RUN_SESSION dbus-run-session REQUIRED)
    add_test(NAME ${name} COMMAND ${VELMORA_DBUS_RUN_SESSION} -- $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # Settings and case records go to folders of the test's own: the windows keep their geometry
  # and the plan's choices there and the runs their records, which must not reach the user's
  # programs nor another test running beside it.
  set(env "LC_ALL=C.UTF-8" "TZ=UTC" "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-settings/${name}"
      "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data/${name}")
  if(NOT ARG_SESSION_BUS)
    list(APPEND env "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-session-bus")
  endif()
  set(labels unit)
  if(ARG_SLOW)
    set(labels slow)
  endif()
  if(ARG_GUI)
    list(APPEND env
      "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/support/desktop_screen.json")
    list(APPEND labels gui)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT}
                                          LABELS "${labels}")
endfunction()
