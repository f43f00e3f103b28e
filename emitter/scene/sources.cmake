list(APPEND ZELVAR_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/scene_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless_builder.cpp)
if(ZELVAR_WIN32)
  list(APPEND ZELVAR_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_texts_win32.cpp)
else()
  list(APPEND ZELVAR_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_texts_native.cpp)
endif()
