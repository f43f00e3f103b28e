# stage's own QMF reader and writer, seeded with generated files of both layouts.
zelvar_fuzz(stage_qmf_fuzz ${CMAKE_SOURCE_DIR}/fuzz/stage_qmf_fuzz.cpp ${CMAKE_SOURCE_DIR}/stage/qmf.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/stage_seeds.cmake)
stage_seed_corpus(stage_qmf_fuzz qmf)
