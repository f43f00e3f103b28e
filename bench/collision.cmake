# Collision trees: build time, segment tests against a terrain, and particle paths with the
# tree beside the same paths searched by brute force over every polygon.
add_executable(collision_bench ${CMAKE_CURRENT_LIST_DIR}/collision_bench.cpp)
target_include_directories(collision_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(collision_bench PRIVATE zelvar_core benchmark::benchmark)
