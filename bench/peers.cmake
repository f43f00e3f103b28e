# The scenes of the side-by-side comparison with a stock suite's particle bake
# (bench/side_by_side.py writes them with peer_scene and runs both programs).
add_executable(peer_scene ${CMAKE_CURRENT_LIST_DIR}/peer_scene.cpp ${CMAKE_SOURCE_DIR}/tools/samples/sample_io.cpp)
target_include_directories(peer_scene PRIVATE ${CMAKE_SOURCE_DIR})
