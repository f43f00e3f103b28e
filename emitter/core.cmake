# The emitter's portable sources, compiled into zelvar_core.
list(APPEND ZELVAR_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/vecmath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/random.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/servers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/effects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_step.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emitter_handler.cpp)
