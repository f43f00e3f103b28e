# The collision reader, tree builder and tree queries, with generated objects as seeds.
set(COLLISION_FUZZ_SOURCES
  ${CMAKE_SOURCE_DIR}/emitter/collision/bsp.cpp
  ${CMAKE_SOURCE_DIR}/emitter/collision/bsp_index.cpp
  ${CMAKE_SOURCE_DIR}/emitter/collision/collision_reader.cpp
  ${CMAKE_SOURCE_DIR}/emitter/collision/collision_trace.cpp
  ${CMAKE_SOURCE_DIR}/emitter/workers.cpp)
zelvar_fuzz(collision_fuzz ${CMAKE_SOURCE_DIR}/fuzz/collision_reader_fuzz.cpp ${COLLISION_FUZZ_SOURCES})

add_executable(collision_seeds ${CMAKE_SOURCE_DIR}/fuzz/collision_seeds.cpp)
target_include_directories(collision_seeds PRIVATE ${CMAKE_SOURCE_DIR})
set(COLLISION_CORPUS ${CMAKE_BINARY_DIR}/corpus/collision_fuzz)
add_custom_command(OUTPUT ${COLLISION_CORPUS}/.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${COLLISION_CORPUS}
  COMMAND collision_seeds ${COLLISION_CORPUS}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/tests/data/lwob/ConcavePolygon.lwo
          ${CMAKE_SOURCE_DIR}/tests/data/lwob/bluewithcylindrictexz.lwo
          ${CMAKE_SOURCE_DIR}/tests/data/lwob/sphere_with_mat_gloss_10pc.lwo ${COLLISION_CORPUS}
  COMMAND ${CMAKE_COMMAND} -E touch ${COLLISION_CORPUS}/.stamp
  DEPENDS collision_seeds
  COMMENT "Writing collision fuzz seeds")
add_custom_target(collision_seed_corpus ALL DEPENDS ${COLLISION_CORPUS}/.stamp)
add_dependencies(collision_fuzz collision_seed_corpus)
