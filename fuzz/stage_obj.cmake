# stage's OBJ reading through the OBJ library, whose implementation is fuzzed with it; seeded with
# generated files.
zelvar_fuzz(stage_obj_fuzz ${CMAKE_SOURCE_DIR}/fuzz/stage_obj_fuzz.cpp ${CMAKE_SOURCE_DIR}/stage/obj.cpp ${CMAKE_SOURCE_DIR}/stage/obj_library.cpp
  ${CMAKE_SOURCE_DIR}/stage/lwob.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/stage_seeds.cmake)
stage_seed_corpus(stage_obj_fuzz obj)
