# Tests of the shell's start-up, data-folder check and module loader, and the
# end-to-end runs of the program under Xvfb.
foreach(value 42 43)
  add_library(shell_probe${value} MODULE probe_module.cpp)
  target_compile_definitions(shell_probe${value} PRIVATE PROBE_VALUE=${value})
  set_target_properties(shell_probe${value} PROPERTIES PREFIX "" OUTPUT_NAME probe${value} SUFFIX ".zmo"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/probes)
endforeach()

# A copy of the program starting: the check and the seeding in a process of
# its own, for copies that start at the same moment.
add_executable(checkdbf_helper checkdbf_helper.cpp)
target_link_libraries(checkdbf_helper PRIVATE fondoapp)
target_include_directories(checkdbf_helper PRIVATE ${CMAKE_SOURCE_DIR})

fondo_add_test(shell_tests
  SOURCES zmo_test.cpp zmo_names_test.cpp oop000_test.cpp checkdbf_test.cpp ntx_reader_test.cpp
  LIBS fondoapp
  BATCH 1)
# The real splash module stands in for a damaged one, cut short; the
# engine's helper holds a table open from another process; the writers
# killed under the data-folder check are the operations' helper.
add_dependencies(shell_tests shell_probe42 shell_probe43 zmo_splash engine_helper ops_helper checkdbf_helper)
target_compile_definitions(shell_tests PRIVATE
  CHECKDBF_HELPER="$<TARGET_FILE:checkdbf_helper>"
  ENGINE_HELPER="$<TARGET_FILE:engine_helper>"
  FONDO_OPS_HELPER="$<TARGET_FILE:ops_helper>"
  FONDO_PROBE_DIR="${CMAKE_CURRENT_BINARY_DIR}/probes"
  FONDO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  FONDO_LIB_DIR="${CMAKE_BINARY_DIR}/bin")

# End to end under Xvfb (xvfb, xdotool, imagemagick from scripts/setup-debian.sh).
# Each runs the program, its X server and xdotool, and runs alone: on a
# crowded machine a form opened by keys has been seen taking no key.
fondo_add_test(shell_e2e_tests
  SOURCES e2e_test.cpp
  LIBS fondoapp Qt5::Widgets
  TIMEOUT 300
  BATCH 1
  SERIAL)
add_dependencies(shell_e2e_tests fondolino zmo_splash zmo_oop001 zmo_oop001_test zmo_oop001_noclass)
target_compile_definitions(shell_e2e_tests PRIVATE
  FONDO_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
  FONDO_ARTEFACT_DIR="${CMAKE_BINARY_DIR}/artefacts"
  FONDO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
