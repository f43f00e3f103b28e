# stage's LWOB reader and writer, seeded with generated objects and the real object files.
zelvar_fuzz(stage_lwob_fuzz ${CMAKE_SOURCE_DIR}/fuzz/stage_lwob_fuzz.cpp ${CMAKE_SOURCE_DIR}/stage/lwob.cpp)

if(NOT TARGET stage_seeds)
  add_executable(stage_seeds ${CMAKE_SOURCE_DIR}/fuzz/stage_seeds.cpp ${CMAKE_SOURCE_DIR}/stage/lwob.cpp ${CMAKE_SOURCE_DIR}/stage/qmf.cpp)
  target_include_directories(stage_seeds PRIVATE ${CMAKE_SOURCE_DIR})
endif()
set(STAGE_LWOB_CORPUS ${CMAKE_BINARY_DIR}/corpus/stage_lwob_fuzz)
add_custom_command(OUTPUT ${STAGE_LWOB_CORPUS}/.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${STAGE_LWOB_CORPUS}
  COMMAND stage_seeds lwob ${STAGE_LWOB_CORPUS}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/tests/stage/data/ConcavePolygon.lwo
          ${CMAKE_SOURCE_DIR}/tests/stage/data/bluewithcylindrictexz.lwo ${STAGE_LWOB_CORPUS}
  COMMAND ${CMAKE_COMMAND} -E touch ${STAGE_LWOB_CORPUS}/.stamp
  DEPENDS stage_seeds
  COMMENT "Writing stage object fuzz seeds")
add_custom_target(stage_lwob_seed_corpus ALL DEPENDS ${STAGE_LWOB_CORPUS}/.stamp)
add_dependencies(stage_lwob_fuzz stage_lwob_seed_corpus)
