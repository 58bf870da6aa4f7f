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

# fondo_add_test(<name> SOURCES ... LIBS ... [TIMEOUT t] [SERIAL])
# One GoogleTest executable; each test case becomes a ctest test with a timeout
# (with SERIAL, one ctest runs with no other test beside it).
function(fondo_add_test name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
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
  # The timeout again for the test's own waits (tests/support/test_budget.h).
  set(env "QT_QPA_PLATFORM=offscreen" "FONDO_TEST_TIMEOUT=${T_TIMEOUT}" ${T_ENV})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${T_SERIAL} ENVIRONMENT "${env}")
endfunction()

# fondo_add_xvfb_test(<name> <target> [TIMEOUT t] [ARGS ...] [ENV ...])
# The whole executable again on a private Xvfb server (focus and activation
# from a real X server); nothing when Xvfb is not installed.
find_program(FONDO_XVFB Xvfb)
function(fondo_add_xvfb_test name target)
  cmake_parse_arguments(T "" "TIMEOUT" "ARGS;ENV" ${ARGN})
  if(NOT FONDO_XVFB)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with-xvfb.sh $<TARGET_FILE:${target}> ${T_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;FONDO_TEST_TIMEOUT=${T_TIMEOUT};${T_ENV}")
endfunction()
