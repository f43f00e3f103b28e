# Cost of one emitter frame and of computing every path after a rebuild.
add_executable(emitter_bench ${CMAKE_CURRENT_LIST_DIR}/emitter_bench.cpp)
target_link_libraries(emitter_bench PRIVATE zelvar_core benchmark::benchmark)
