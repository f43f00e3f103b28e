# Readers of the age shader's stored bytes, the follower's settings lines and the scene
# builder's particle object. They link the whole portable emitter code, as the module does.
set(ZELVAR_CORE_SOURCES)
include(${CMAKE_SOURCE_DIR}/emitter/core.cmake)
foreach(sub collision shading scene)
  include(${CMAKE_SOURCE_DIR}/emitter/${sub}/sources.cmake)
endforeach()
set(shading_fuzz_sources ${ZELVAR_CORE_SOURCES})

zelvar_fuzz(shading_settings_fuzz ${CMAKE_CURRENT_LIST_DIR}/shading_settings_fuzz.cpp ${shading_fuzz_sources})
zelvar_fuzz(particle_object_fuzz ${CMAKE_CURRENT_LIST_DIR}/particle_object_fuzz.cpp ${shading_fuzz_sources})

# Seeds: a stored age shader, follower lines, and a small point object.
set(seeds ${CMAKE_BINARY_DIR}/corpus/shading_settings_fuzz)
file(MAKE_DIRECTORY ${seeds})
file(WRITE ${seeds}/follower "Plugin ItemMotionHandler 1 ZELVAR_Motion\nVersion 1.0\n3\n45 10 0\n0 90 0\nAlign 1\n")
file(WRITE ${seeds}/short "Plugin ItemMotionHandler 1 ZELVAR_Motion\nVersion 1.0\n")
string(ASCII 1 255 200 120 90 one)
file(WRITE ${seeds}/shader "${one}${one}${one}${one}")
set(objects ${CMAKE_BINARY_DIR}/corpus/particle_object_fuzz)
file(MAKE_DIRECTORY ${objects})
file(WRITE ${objects}/header "FORMxxxxLWOBPNTSxxxx")
file(WRITE ${objects}/scanned "FORMxxxxLWOBSRFSxxxxPNXXPNTSxxxx")
