# cmake -DSOURCE=<source dir> -DWIDGETS_DIR=<QtWidgets include dir>
#       -DPROBE=<a library linking Qt Widgets> -DWORK=<scratch dir> -P check_the_check.cmake
# The layer check itself: it passes a clean tree and fails, naming the
# offence, on a forbidden include, a forbidden declared link and a library
# that loads Qt Widgets.
cmake_minimum_required(VERSION 3.16)

set(fixtures ${SOURCE}/tests/layers)
set(failures "")

function(run_check expect name)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DWIDGETS_DIR=${WIDGETS_DIR} ${ARGN} -P ${SOURCE}/cmake/CheckNoWidgets.cmake
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(output "${out}${err}")
  if(expect STREQUAL "pass" AND NOT rc EQUAL 0)
    set(failures "${failures}\n${name}: failed on a clean input:\n${output}" PARENT_SCOPE)
  elseif(expect STREQUAL "fail" AND rc EQUAL 0)
    set(failures "${failures}\n${name}: passed, should have failed:\n${output}" PARENT_SCOPE)
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

function(expect_mentions name)
  foreach(text ${ARGN})
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
      set(failures "${failures}\n${name}: no mention of \"${text}\" in:\n${output}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

file(MAKE_DIRECTORY ${WORK})
set(clean_links ${WORK}/clean-links.txt)
file(WRITE ${clean_links} "q7ndbf: q7platform,q7engine\nzbt: q7ndbf,Qt5::Core\n")

run_check(pass clean -DROOT=${fixtures}/clean -DLINKS=${clean_links})

run_check(fail includes -DROOT=${fixtures}/forbidden -DLINKS=${clean_links})
expect_mentions(includes
  "bad-widgets.cpp: #include <QPushButton> (Qt Widgets)"
  "bad-framework.h: #include \"kvx/source/kvx-main.h\" (framework)"
  "bad-engine.cpp: #include \"platform/engine/dbf_engine.h\" (table engine)")

set(bad_links ${WORK}/bad-links.txt)
file(WRITE ${bad_links} "q7ndbf: q7platform,q7engine,Qt5::Widgets\nzbt: q7ndbf,Qt5::Core,kvx\n")
run_check(fail declared-link -DROOT=${fixtures}/clean -DLINKS=${bad_links})
expect_mentions(declared-link "target zbt links kvx (forbidden link)" "target q7ndbf links Qt5::Widgets (forbidden link)")

run_check(fail loaded-library -DROOT=${fixtures}/clean -DLINKS=${clean_links} -DLIBS=${PROBE})
expect_mentions(loaded-library "depends on libQt5Widgets")

if(failures)
  message(FATAL_ERROR "the layer check misjudged:${failures}")
endif()
message(STATUS "the layer check passes a clean tree and catches each forbidden include and link")
