list(APPEND ZELVAR_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/age_shader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/follower.cpp
  ${CMAKE_CURRENT_LIST_DIR}/particle_track.cpp)
