# stage's PLY reader and writer, seeded with generated files.
zelvar_fuzz(stage_ply_fuzz ${CMAKE_SOURCE_DIR}/fuzz/stage_ply_fuzz.cpp ${CMAKE_SOURCE_DIR}/stage/ply.cpp ${CMAKE_SOURCE_DIR}/stage/lwob.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/stage_seeds.cmake)
stage_seed_corpus(stage_ply_fuzz ply)
