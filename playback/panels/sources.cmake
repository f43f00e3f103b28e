# Included by playback/CMakeLists.txt in the win32 build. The panels and the reading-progress
# dialog are a library (their tests link it with the resources); the module adds the
# application object with its two exports, the window seam and the dialog resources.
set(PLAYBACK_PANELS_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(playback_panels STATIC
  ${PLAYBACK_PANELS_DIR}/palette.cpp
  ${PLAYBACK_PANELS_DIR}/kit.cpp
  ${PLAYBACK_PANELS_DIR}/reading_progress.cpp
  ${PLAYBACK_PANELS_DIR}/option_panels.cpp)
target_link_libraries(playback_panels PUBLIC playback_core winkit)
set(PLAYBACK_PANELS_RC ${PLAYBACK_PANELS_DIR}/panels.rc CACHE INTERNAL "dialog resources of the playback panels")
set(PLAYBACK_SEAM_SOURCES
  ${PLAYBACK_PANELS_DIR}/win32_seam.cpp
  ${PLAYBACK_PANELS_RC}
  ${PLAYBACK_PANELS_DIR}/quandraplay.def)
set(PLAYBACK_PANEL_LIBS playback_panels winkit)
