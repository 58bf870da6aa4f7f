# Test code in optimised builds: light optimisation and line tables only,
# which halves its compile time; in the sanitizer build AddressSanitizer
# only (the undefined-behaviour checks, which cost most of its compile time,
# stay on the code under test). The code under test keeps the build's flags.
function(fondo_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1 -g1>)
  if(FONDO_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# fondo_add_test(<name> SOURCES ... LIBS ... [TIMEOUT t] [BATCH n] [SERIAL]
#                [ALONE <suite.case> ...])
# One GoogleTest executable whose cases ctest runs n to a process (10
# unless given; BATCH 1 for cases that are long or start other processes
# at length, which ctest then spreads over the cores one by one): a process
# start costs more than most cases, many times more under the sanitizers.
# The cases named after ALONE run in a process of their own: each leaves
# the process in a state no later case can undo, or needs a fresh one.
# Each case has the timeout t (120 s unless given), counted from its own
# start (tests/support/case_clock.cpp); with SERIAL, one ctest test runs
# with no other beside it.
function(fondo_add_test name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT;BATCH" "SOURCES;LIBS;ENV;ALONE" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_BATCH)
    set(T_BATCH 10)
  endif()
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/case_clock.cpp)
  fondo_test_code(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # Tests of the Qt Core layers share one set of precompiled headers, tests
  # of widgets another.
  set(kind test-core)
  foreach(lib ${T_LIBS})
    if(lib MATCHES "^(kvx|fondoapp|fondowidgets|fondoresources|Qt5::Test|Qt5::Widgets|Qt5::Gui)$")
      set(kind test-gui)
    endif()
  endforeach()
  if(kind STREQUAL "test-gui")
    target_link_libraries(${name} PRIVATE Qt5::Test Qt5::Network)
  endif()
  fondo_use_pch(${name} ${kind})
  # The timeout again for the cases' own waits (tests/support/test_budget.h).
  set(env "QT_QPA_PLATFORM=offscreen" "FONDO_TEST_TIMEOUT=${T_TIMEOUT}" ${T_ENV})
  if(T_BATCH EQUAL 1)
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${T_SERIAL} ENVIRONMENT "${env}")
    return()
  endif()
  # The cases listed after each link (cmake/FondoTestBatches.cmake) and
  # registered n to a ctest test named after the program and their suites,
  # run by tests/support/run-batch.sh: a batch fails when a case it lists
  # reported no result.
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_batches.cmake")
  string(REPLACE ";" "|" env_arg "${env};FONDO_TEST_BATCH=1")
  string(REPLACE ";" "|" alone_arg "${T_ALONE}")
  set(serial OFF)
  if(T_SERIAL)
    set(serial ON)
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${name}> -D NAME=${name} -D OUT=${list_file}
            -D BATCH=${T_BATCH} -D TIMEOUT=${T_TIMEOUT} -D SERIAL=${serial} -D ENV=${env_arg}
            "-D ALONE=${alone_arg}"
            -D DIR=${CMAKE_CURRENT_BINARY_DIR} -D RUNNER=${CMAKE_SOURCE_DIR}/tests/support/run-batch.sh
            -P ${CMAKE_SOURCE_DIR}/cmake/FondoTestBatches.cmake
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE ${include_file}
    "if(EXISTS \"${list_file}\")\n  include(\"${list_file}\")\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# fondo_add_xvfb_test(<name> <target> [TIMEOUT t] [WM wm] [SERIAL] [ARGS ...] [ENV ...])
# The whole executable again on a private Xvfb server (focus and activation
# from a real X server), with the window manager wm running on it when given
# (the program finds its name in FONDO_WM); nothing when Xvfb, or the window
# manager, is not installed.
find_program(FONDO_XVFB Xvfb)
function(fondo_add_xvfb_test name target)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT;WM" "ARGS;ENV" ${ARGN})
  if(NOT FONDO_XVFB)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(wm)
  if(T_WM)
    find_program(FONDO_WM_${T_WM} ${T_WM})
    if(NOT FONDO_WM_${T_WM})
      return()
    endif()
    set(wm --wm ${FONDO_WM_${T_WM}})
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with-xvfb.sh ${wm} $<TARGET_FILE:${target}> ${T_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${T_SERIAL}
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;FONDO_TEST_TIMEOUT=${T_TIMEOUT};${T_ENV}")
endfunction()
