# host_tool(NAME SOURCES...): a generator compiled for the build machine, also when cross-building,
# because a cross-built generator could not run during the build. Sets ${NAME}_EXE.
if(CMAKE_CROSSCOMPILING)
  find_program(HOST_CXX NAMES g++ c++ REQUIRED)
endif()

function(host_tool name)
  set(srcs ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    set(exe ${CMAKE_BINARY_DIR}/hosttools/${name})
    set(abs)
    foreach(s ${srcs})
      list(APPEND abs ${CMAKE_SOURCE_DIR}/${s})
    endforeach()
    add_custom_command(OUTPUT ${exe}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/hosttools
      COMMAND ${HOST_CXX} -std=c++20 -O2 -I${CMAKE_SOURCE_DIR} ${abs} -o ${exe} -lm
      DEPENDS ${abs}
      COMMENT "Building host tool ${name}")
    add_custom_target(${name}_tool DEPENDS ${exe})
  else()
    set(abs)
    foreach(s ${srcs})
      list(APPEND abs ${CMAKE_SOURCE_DIR}/${s})
    endforeach()
    add_executable(${name} ${abs})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/hosttools)
    set(exe ${CMAKE_BINARY_DIR}/hosttools/${name})
    add_custom_target(${name}_tool DEPENDS ${name})
  endif()
  set(${name}_EXE ${exe} PARENT_SCOPE)
endfunction()
