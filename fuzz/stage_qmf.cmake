# stage's own QMF reader and writer, seeded with generated files of both layouts.
zelvar_fuzz(stage_qmf_fuzz ${CMAKE_SOURCE_DIR}/fuzz/stage_qmf_fuzz.cpp ${CMAKE_SOURCE_DIR}/stage/qmf.cpp)

if(NOT TARGET stage_seeds)
  add_executable(stage_seeds ${CMAKE_SOURCE_DIR}/fuzz/stage_seeds.cpp ${CMAKE_SOURCE_DIR}/stage/lwob.cpp ${CMAKE_SOURCE_DIR}/stage/qmf.cpp)
  target_include_directories(stage_seeds PRIVATE ${CMAKE_SOURCE_DIR})
endif()
set(STAGE_QMF_CORPUS ${CMAKE_BINARY_DIR}/corpus/stage_qmf_fuzz)
add_custom_command(OUTPUT ${STAGE_QMF_CORPUS}/.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${STAGE_QMF_CORPUS}
  COMMAND stage_seeds qmf ${STAGE_QMF_CORPUS}
  COMMAND ${CMAKE_COMMAND} -E touch ${STAGE_QMF_CORPUS}/.stamp
  DEPENDS stage_seeds
  COMMENT "Writing stage QMF fuzz seeds")
add_custom_target(stage_qmf_seed_corpus ALL DEPENDS ${STAGE_QMF_CORPUS}/.stamp)
add_dependencies(stage_qmf_fuzz stage_qmf_seed_corpus)
