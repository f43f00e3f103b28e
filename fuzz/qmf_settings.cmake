# The playback handlers' settings loaders; seeds come from qmf_seeds (fuzz/qmf.cmake).
file(GLOB QMF_SETTINGS_FUZZ_PLAYBACK CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/playback/*.cpp)
list(REMOVE_ITEM QMF_SETTINGS_FUZZ_PLAYBACK ${CMAKE_SOURCE_DIR}/playback/module_entry.cpp
     ${CMAKE_SOURCE_DIR}/playback/seam_headless.cpp)
zelvar_fuzz(qmf_settings_fuzz ${CMAKE_SOURCE_DIR}/fuzz/qmf_settings_fuzz.cpp ${QMF_SETTINGS_FUZZ_PLAYBACK})
add_dependencies(qmf_settings_fuzz qmf_seed_corpus)
