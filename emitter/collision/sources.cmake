list(APPEND ZELVAR_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/collision_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collision_search.cpp)
