# The emitter's settings text: read by position from the scene, so every line is outside input.
set(ZELVAR_CORE_SOURCES)
include(${CMAKE_SOURCE_DIR}/emitter/core.cmake)
foreach(sub collision shading scene)
  include(${CMAKE_SOURCE_DIR}/emitter/${sub}/sources.cmake)
endforeach()
zelvar_fuzz(emitter_settings_fuzz ${CMAKE_CURRENT_LIST_DIR}/emitter_settings_fuzz.cpp
  ${ZELVAR_CORE_SOURCES})

set(seeds ${CMAKE_BINARY_DIR}/corpus/emitter_settings_fuzz)
file(MAKE_DIRECTORY ${seeds})
file(WRITE ${seeds}/effects "Plugin DisplacementHandler 1 ZELVAR\nVersion 1.00\nGravity 9.800000\nVelocity 5.000000\nVrandom 0.500000\nLifespan 10\nLrandom 0.300000\nBirthrate 10.000000\nStartFrame 5.000000\nStyle 1\nInheritVelocity 0\nRecycle 1\nEffects 1\nWind -1.000000 0.000000 2.000000\nGust 0.500000 0.000000 0.000000\nTurb 0.100000 0.100000 0.100000\nSwirl 1.000000 2.000000 15.000000\nFreq 1 8\n")
file(WRITE ${seeds}/old "Plugin DisplacementHandler 1 ZELVAR\nVersion 0.90\nGravity 9.8\nVelocity 5\nVrandom 0.5\nLifespan 10\nLrandom 0.3\nBirthrate 10\nStartFrame 5\nStyle 2\nInheritVelocity 1\n")
