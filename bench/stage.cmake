# stage on deep scenes: reading, checking and placing chains of nested items.
add_executable(stage_bench ${CMAKE_CURRENT_LIST_DIR}/stage_bench.cpp)
target_link_libraries(stage_bench PRIVATE stage_core benchmark::benchmark)
