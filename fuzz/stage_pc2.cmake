# stage's PC2 reader and writer, seeded with generated files.
zelvar_fuzz(stage_pc2_fuzz ${CMAKE_SOURCE_DIR}/fuzz/stage_pc2_fuzz.cpp ${CMAKE_SOURCE_DIR}/stage/pc2.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/stage_seeds.cmake)
stage_seed_corpus(stage_pc2_fuzz pc2)
