# The collision code that needs nothing of the module: reader, tree builder and tree queries.
# Tests, fuzzers and benchmarks use it on its own.
set(ZELVAR_COLLISION_GEOMETRY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bsp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bsp_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collision_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collision_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../workers.cpp)
# Several fuzz targets include this list; the library is made once.
if(NOT TARGET zelvar_collision_geometry)
  add_library(zelvar_collision_geometry STATIC ${ZELVAR_COLLISION_GEOMETRY_SOURCES})
  target_include_directories(zelvar_collision_geometry PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(zelvar_collision_geometry PUBLIC host)
endif()

list(APPEND ZELVAR_CORE_SOURCES
  ${ZELVAR_COLLISION_GEOMETRY_SOURCES}
  ${CMAKE_CURRENT_LIST_DIR}/collision_reader_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collision_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collision_search.cpp)
