# stage's LWSC reader and writer, seeded with generated scenes.
zelvar_fuzz(stage_lwsc_fuzz ${CMAKE_SOURCE_DIR}/fuzz/stage_lwsc_fuzz.cpp ${CMAKE_SOURCE_DIR}/stage/lwsc.cpp
  ${CMAKE_SOURCE_DIR}/stage/motion.cpp)

if(NOT TARGET stage_seeds)
  add_executable(stage_seeds ${CMAKE_SOURCE_DIR}/fuzz/stage_seeds.cpp ${CMAKE_SOURCE_DIR}/stage/lwob.cpp ${CMAKE_SOURCE_DIR}/stage/qmf.cpp)
  target_include_directories(stage_seeds PRIVATE ${CMAKE_SOURCE_DIR})
endif()
set(STAGE_LWSC_CORPUS ${CMAKE_BINARY_DIR}/corpus/stage_lwsc_fuzz)
add_custom_command(OUTPUT ${STAGE_LWSC_CORPUS}/.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${STAGE_LWSC_CORPUS}
  COMMAND stage_seeds lwsc ${STAGE_LWSC_CORPUS}
  COMMAND ${CMAKE_COMMAND} -E touch ${STAGE_LWSC_CORPUS}/.stamp
  DEPENDS stage_seeds
  COMMENT "Writing stage scene fuzz seeds")
add_custom_target(stage_lwsc_seed_corpus ALL DEPENDS ${STAGE_LWSC_CORPUS}/.stamp)
add_dependencies(stage_lwsc_fuzz stage_lwsc_seed_corpus)
