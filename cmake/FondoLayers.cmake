# fondo_add_layers(<folder>...)
# Adds each layer folder in order. A folder (or its CMakeLists.txt) that is
# missing stops the configuration: a layer is never left out in silence.
function(fondo_add_layers)
  foreach(dir ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "layer folder missing: ${dir}/CMakeLists.txt")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()
