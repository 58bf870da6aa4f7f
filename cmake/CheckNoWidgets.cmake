# cmake -DROOT=<source dir> -DWIDGETS_DIR=<QtWidgets include dir>
#       [-DLINKS=<file>] [-DLIBS=<lib,lib...>] -P CheckNoWidgets.cmake
#
# The layer check. Fails, naming each offence, when
# - a source of the table library or the bookkeeping model (q7ndbf/,
#   models/ but the shell's winmodel, zbtlib/) includes a Qt Widgets or a
#   framework (kvx/) header;
# - a source above the table library (models/, zbtlib/, kvx/, app/,
#   widgets/, modules/, main.cpp) includes a table-engine header (platform/engine/): the table
#   library is the engine's only client;
# - LINKS (lines "<target>: <lib>,<lib>...", written by the build) names a
#   forbidden library for the table library or the bookkeeping model;
# - a library of LIBS depends, directly or not (ldd), on the framework, the
#   shell or Qt Widgets / Gui.

cmake_minimum_required(VERSION 3.16)

set(bad "")

function(scan_includes out)
  cmake_parse_arguments(S "" "" "FILES;FORBID" ${ARGN})
  set(found "")
  foreach(src ${S_FILES})
    file(STRINGS ${src} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      set(header "")
      if(line MATCHES "<([^>]+)>")
        set(header ${CMAKE_MATCH_1})
        if("widgets" IN_LIST S_FORBID AND (header MATCHES "^QtWidgets/" OR EXISTS "${WIDGETS_DIR}/${header}"))
          list(APPEND found "${src}: ${line} (Qt Widgets)")
        endif()
      elseif(line MATCHES "\"([^\"]+)\"")
        set(header ${CMAKE_MATCH_1})
        if("framework" IN_LIST S_FORBID AND header MATCHES "^kvx/")
          list(APPEND found "${src}: ${line} (framework)")
        endif()
        if("engine" IN_LIST S_FORBID AND header MATCHES "^platform/engine/")
          list(APPEND found "${src}: ${line} (table engine)")
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Includes of the table library and the bookkeeping model.
file(GLOB_RECURSE model_sources
  ${ROOT}/q7ndbf/*.h ${ROOT}/q7ndbf/*.cpp
  ${ROOT}/models/*.h ${ROOT}/models/*.cpp
  ${ROOT}/zbtlib/*.h ${ROOT}/zbtlib/*.cpp)
# The window model sits in models/ but belongs to the shell.
list(FILTER model_sources EXCLUDE REGEX "/models/winmodel\\.(h|cpp)$")
scan_includes(found FILES ${model_sources} FORBID widgets framework)
list(APPEND bad ${found})

# Includes of everything above the table library.
file(GLOB_RECURSE upper_sources
  ${ROOT}/models/*.h ${ROOT}/models/*.cpp
  ${ROOT}/zbtlib/*.h ${ROOT}/zbtlib/*.cpp
  ${ROOT}/kvx/*.h ${ROOT}/kvx/*.cpp
  ${ROOT}/app/*.h ${ROOT}/app/*.cpp
  ${ROOT}/widgets/*.h ${ROOT}/widgets/*.cpp
  ${ROOT}/modules/*.h ${ROOT}/modules/*.cpp)
if(EXISTS ${ROOT}/main.cpp)
  list(APPEND upper_sources ${ROOT}/main.cpp)
endif()
scan_includes(found FILES ${upper_sources} FORBID engine)
list(APPEND bad ${found})

# Declared links of the two libraries.
set(forbidden_links kvx fondoapp fondoresources Qt5::Widgets Qt5::Gui)
if(LINKS)
  file(STRINGS ${LINKS} lines)
  foreach(line ${lines})
    if(line MATCHES "^([^:]+): *(.*)$")
      set(target ${CMAKE_MATCH_1})
      string(REPLACE "," ";" libs "${CMAKE_MATCH_2}")
      if(target STREQUAL "q7ndbf" OR target STREQUAL "zbt")
        foreach(lib ${libs})
          if(lib IN_LIST forbidden_links)
            list(APPEND bad "target ${target} links ${lib} (forbidden link)")
          endif()
        endforeach()
      endif()
    endif()
  endforeach()
endif()

# What the built libraries load: ldd lists every dependency, direct or not.
string(REPLACE "," ";" LIBS "${LIBS}")
foreach(lib ${LIBS})
  execute_process(COMMAND ldd ${lib} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(APPEND bad "${lib}: ldd failed: ${err}")
    continue()
  endif()
  string(REPLACE "\n" ";" deps "${out}")
  foreach(dep ${deps})
    if(dep MATCHES "(libkvx|libfondoapp|libfondoresources|libQt5Widgets|libQt5Gui)[^ \t]*")
      list(APPEND bad "${lib} depends on ${CMAKE_MATCH_0} (forbidden link)")
    endif()
  endforeach()
endforeach()

if(bad)
  # One line each, unwrapped, then the failure.
  foreach(line ${bad})
    message(NOTICE "${line}")
  endforeach()
  list(LENGTH bad count)
  message(FATAL_ERROR "layer check failed: ${count} forbidden include(s) or link(s)")
endif()
message(STATUS "layers hold: no Qt Widgets or framework in ${ROOT}/q7ndbf, models, zbtlib; "
               "no engine above the table library; links checked")
