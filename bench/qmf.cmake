# QMF playback: reading against a plain read of the same file, and blended sampling.
file(GLOB QMF_BENCH_PLAYBACK CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/playback/*.cpp)
list(REMOVE_ITEM QMF_BENCH_PLAYBACK ${CMAKE_SOURCE_DIR}/playback/module_entry.cpp
     ${CMAKE_SOURCE_DIR}/playback/seam_headless.cpp)
add_executable(qmf_bench ${CMAKE_SOURCE_DIR}/bench/qmf_bench.cpp ${CMAKE_SOURCE_DIR}/tests/playback/qmf_writer.cpp)
target_include_directories(qmf_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(qmf_bench PRIVATE playback_core benchmark::benchmark)
