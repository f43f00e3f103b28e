# QMF playback: reading against a plain read of the same file, and blended sampling.
add_executable(qmf_bench ${CMAKE_SOURCE_DIR}/bench/qmf_bench.cpp)
target_include_directories(qmf_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(qmf_bench PRIVATE playback_core qmf_test_files benchmark::benchmark)
