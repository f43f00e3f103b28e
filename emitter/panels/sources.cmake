# The emitter module's Win32 panels: the window-system seam, the panel kit, every dialog and the
# resources. An object library, so the module and the UI tests link the same objects.
get_property(panel_bitmap_dir GLOBAL PROPERTY ZELVAR_PANEL_BITMAP_DIR)
get_property(panel_bitmaps GLOBAL PROPERTY ZELVAR_PANEL_BITMAPS)
set(panels_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(zelvar_panels OBJECT
  ${panels_dir}/seam_win32.cpp
  ${panels_dir}/panel_kit.cpp
  ${panels_dir}/progress_window.cpp
  ${panels_dir}/emitter_panel.cpp
  ${panels_dir}/collision_panel.cpp
  ${panels_dir}/motion_panel.cpp
  ${panels_dir}/color_panel.cpp
  ${panels_dir}/scene_panel.cpp
  ${panels_dir}/zelvar.rc)
target_link_libraries(zelvar_panels PUBLIC zelvar_core user32 gdi32 kernel32)
set_source_files_properties(${panels_dir}/zelvar.rc PROPERTIES
  OBJECT_DEPENDS "${panel_bitmaps}"
  INCLUDE_DIRECTORIES "${panel_bitmap_dir};${CMAKE_SOURCE_DIR}")
add_dependencies(zelvar_panels panel_bitmaps)
set(ZELVAR_SEAM_SOURCES)
set(ZELVAR_SEAM_LIBS zelvar_panels)
