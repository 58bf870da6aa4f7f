# The table engine: DBF tables, NTX index bags, key expressions, locks and
# work areas (doc/table-formats.md).
add_library(q7engine SHARED
  ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dbf_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_expression.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ntx_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/work_area.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dbf_engine.cpp)
target_link_libraries(q7engine PUBLIC q7platform)
