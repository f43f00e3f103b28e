# Included by playback/CMakeLists.txt in the win32 build: the panels, the reading-progress
# dialog, the application object with its two exports, and the dialog resources.
set(PLAYBACK_PANELS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PLAYBACK_PANEL_SOURCES
  ${PLAYBACK_PANELS_DIR}/palette.cpp
  ${PLAYBACK_PANELS_DIR}/kit.cpp
  ${PLAYBACK_PANELS_DIR}/reading_progress.cpp
  ${PLAYBACK_PANELS_DIR}/option_panels.cpp)
set(PLAYBACK_SEAM_SOURCES
  ${PLAYBACK_PANEL_SOURCES}
  ${PLAYBACK_PANELS_DIR}/win32_seam.cpp
  ${PLAYBACK_PANELS_DIR}/panels.rc
  ${PLAYBACK_PANELS_DIR}/quandraplay.def)
set(PLAYBACK_PANEL_LIBS winkit)
