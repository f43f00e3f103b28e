# stage's LWOB reader and writer, seeded with generated objects and the real object files.
zelvar_fuzz(stage_lwob_fuzz ${CMAKE_SOURCE_DIR}/fuzz/stage_lwob_fuzz.cpp ${CMAKE_SOURCE_DIR}/stage/lwob.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/stage_seeds.cmake)
stage_seed_corpus(stage_lwob_fuzz lwob ${CMAKE_SOURCE_DIR}/tests/data/lwob/ConcavePolygon.lwo
  ${CMAKE_SOURCE_DIR}/tests/data/lwob/bluewithcylindrictexz.lwo)
