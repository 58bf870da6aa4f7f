# The module runner (shared objects loaded at run time) is part of the
# platform layer; it needs the dynamic loader's library.
target_sources(q7platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/module_runner.cpp)
target_link_libraries(q7platform PRIVATE ${CMAKE_DL_LIBS})
