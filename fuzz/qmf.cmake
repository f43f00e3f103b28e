# The QMF reader fuzzer, with seeds from a generator built for the build machine.
file(GLOB QMF_FUZZ_PLAYBACK CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/playback/*.cpp)
list(REMOVE_ITEM QMF_FUZZ_PLAYBACK ${CMAKE_SOURCE_DIR}/playback/module_entry.cpp
     ${CMAKE_SOURCE_DIR}/playback/seam_headless.cpp)

zelvar_fuzz(qmf_fuzz ${CMAKE_SOURCE_DIR}/fuzz/qmf_reader_fuzz.cpp ${QMF_FUZZ_PLAYBACK})

add_executable(qmf_seeds ${CMAKE_SOURCE_DIR}/fuzz/qmf_seeds.cpp ${CMAKE_SOURCE_DIR}/tests/playback/qmf_writer.cpp)
target_include_directories(qmf_seeds PRIVATE ${CMAKE_SOURCE_DIR})
set(QMF_READER_CORPUS ${CMAKE_BINARY_DIR}/corpus/qmf_fuzz)
set(QMF_SETTINGS_CORPUS ${CMAKE_BINARY_DIR}/corpus/qmf_settings_fuzz)
add_custom_command(OUTPUT ${QMF_READER_CORPUS}/.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QMF_READER_CORPUS} ${QMF_SETTINGS_CORPUS}
  COMMAND qmf_seeds ${QMF_READER_CORPUS} ${QMF_SETTINGS_CORPUS}
  COMMAND ${CMAKE_COMMAND} -E touch ${QMF_READER_CORPUS}/.stamp
  DEPENDS qmf_seeds
  COMMENT "Writing QMF fuzz seeds")
add_custom_target(qmf_seed_corpus ALL DEPENDS ${QMF_READER_CORPUS}/.stamp)
add_dependencies(qmf_fuzz qmf_seed_corpus)
