# cmake -DSOURCE=<source dir> -DWORK=<scratch dir> -P missing_layer.cmake
# A project whose layer folder is missing does not configure; once the
# folder is there it does.
cmake_minimum_required(VERSION 3.16)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/src/present)
file(WRITE ${WORK}/src/present/CMakeLists.txt "")
file(WRITE ${WORK}/src/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.16)\nproject(layers NONE)\n"
  "include(${SOURCE}/cmake/FondoLayers.cmake)\nfondo_add_layers(present absent)\n")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/src -B ${WORK}/build
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "configured without the layer folder absent/")
endif()
string(FIND "${out}${err}" "layer folder missing: absent/CMakeLists.txt" at)
if(at EQUAL -1)
  message(FATAL_ERROR "failed for another reason:\n${out}${err}")
endif()

file(MAKE_DIRECTORY ${WORK}/src/absent)
file(WRITE ${WORK}/src/absent/CMakeLists.txt "")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/src -B ${WORK}/build
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "did not configure with every layer folder there:\n${out}${err}")
endif()
