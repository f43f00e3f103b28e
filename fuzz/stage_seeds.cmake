# Seeds of the stage fuzzers: one generator writes objects, scenes or QMF files into a corpus.
include_guard(GLOBAL)

add_executable(stage_seeds ${CMAKE_SOURCE_DIR}/fuzz/stage_seeds.cpp ${CMAKE_SOURCE_DIR}/stage/lwob.cpp ${CMAKE_SOURCE_DIR}/stage/qmf.cpp
  ${CMAKE_SOURCE_DIR}/stage/pc2.cpp ${CMAKE_SOURCE_DIR}/stage/mdd.cpp ${CMAKE_SOURCE_DIR}/stage/ply.cpp)
target_include_directories(stage_seeds PRIVATE ${CMAKE_SOURCE_DIR})

# stage_seed_corpus(TARGET KIND [FILE...]): fills corpus/TARGET with generated seeds of KIND
# (lwob, lwsc, qmf, pc2, mdd, ply, obj) and copies of the files given, before TARGET is built.
function(stage_seed_corpus target kind)
  set(corpus ${CMAKE_BINARY_DIR}/corpus/${target})
  set(copies)
  if(ARGN)
    set(copies COMMAND ${CMAKE_COMMAND} -E copy ${ARGN} ${corpus})
  endif()
  add_custom_command(OUTPUT ${corpus}/.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus}
    COMMAND stage_seeds ${kind} ${corpus}
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E touch ${corpus}/.stamp
    DEPENDS stage_seeds
    COMMENT "Writing ${target} seeds")
  add_custom_target(stage_${kind}_seed_corpus ALL DEPENDS ${corpus}/.stamp)
  add_dependencies(${target} stage_${kind}_seed_corpus)
endfunction()
