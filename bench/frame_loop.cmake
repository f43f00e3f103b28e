# stage's frame loop with the emitter module: one frame of an emitter object beside a still object.
add_executable(frame_loop_bench ${CMAKE_CURRENT_LIST_DIR}/frame_loop_bench.cpp)
target_link_libraries(frame_loop_bench PRIVATE stage_core benchmark::benchmark)
target_compile_definitions(frame_loop_bench PRIVATE STAGE_BENCH_CONFIG="${CMAKE_BINARY_DIR}/bin/LW.CFG")
add_dependencies(frame_loop_bench zelvar)
