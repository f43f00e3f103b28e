# stage's LWSC reader and writer, seeded with generated scenes.
zelvar_fuzz(stage_lwsc_fuzz ${CMAKE_SOURCE_DIR}/fuzz/stage_lwsc_fuzz.cpp ${CMAKE_SOURCE_DIR}/stage/lwsc.cpp
  ${CMAKE_SOURCE_DIR}/stage/motion.cpp ${CMAKE_SOURCE_DIR}/stage/scene_runtime.cpp ${CMAKE_SOURCE_DIR}/stage/lwob.cpp
  ${CMAKE_SOURCE_DIR}/stage/plugin_config.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/stage_seeds.cmake)
stage_seed_corpus(stage_lwsc_fuzz lwsc)
