# cmake -DROOT=<source dir> -DWIDGETS_DIR=<QtWidgets include dir> -P CheckNoWidgets.cmake
# The table library and the bookkeeping model include no Qt Widgets header
# (and no framework header but the widget-free MSGINFO declaration).
file(GLOB_RECURSE sources
  ${ROOT}/q7ndbf/*.h ${ROOT}/q7ndbf/*.cpp
  ${ROOT}/models/*.h ${ROOT}/models/*.cpp
  ${ROOT}/zbtlib/*.h ${ROOT}/zbtlib/*.cpp)
# The window model sits in models/ but belongs to the shell.
list(FILTER sources EXCLUDE REGEX "/models/winmodel\\.(h|cpp)$")
set(bad "")
foreach(src ${sources})
  file(STRINGS ${src} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${includes})
    if(line MATCHES "<([^>]+)>")
      set(header ${CMAKE_MATCH_1})
      if(header MATCHES "^QtWidgets/" OR EXISTS "${WIDGETS_DIR}/${header}")
        list(APPEND bad "${src}: ${line}")
      endif()
    elseif(line MATCHES "\"(kvx/[^\"]+)\"")
      if(NOT CMAKE_MATCH_1 STREQUAL "kvx/source/kvx-msginfo.h")
        list(APPEND bad "${src}: ${line}")
      endif()
    endif()
  endforeach()
endforeach()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "Qt Widgets or framework headers in the table library or the bookkeeping model:\n${bad}")
endif()
message(STATUS "no Qt Widgets header in ${ROOT}/q7ndbf, models, zbtlib")
