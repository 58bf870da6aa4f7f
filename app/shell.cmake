# The shell's start-up, data-folder check, module loader and the services
# kept for external modules; the executable `fondolino` (main.cpp).
target_sources(fondoapp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/zmo.cpp ${CMAKE_CURRENT_LIST_DIR}/zmo-exports.cpp ${CMAKE_CURRENT_LIST_DIR}/zmo-names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/checkdbf.cpp ${CMAKE_CURRENT_LIST_DIR}/oop000.cpp)
target_link_libraries(fondoapp PUBLIC zbt fondowidgets fondoresources Qt5::Network)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/zmo-exports.cpp PROPERTIES
  COMPILE_DEFINITIONS FONDO_VERSION="${PROJECT_VERSION}")

add_executable(fondolino ${CMAKE_SOURCE_DIR}/main.cpp)
target_link_libraries(fondolino PRIVATE fondoapp)
