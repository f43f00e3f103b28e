# stage's MDD reader and writer, seeded with generated files.
zelvar_fuzz(stage_mdd_fuzz ${CMAKE_SOURCE_DIR}/fuzz/stage_mdd_fuzz.cpp ${CMAKE_SOURCE_DIR}/stage/mdd.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/stage_seeds.cmake)
stage_seed_corpus(stage_mdd_fuzz mdd)
