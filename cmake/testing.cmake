# zelvar_test(NAME SOURCES... [LIBS libs...] [DEPENDS targets...] [LABELS labels...]
#             [SKIPPABLE Suite.Test...] [TIMEOUT seconds] [WIN32_ONLY] [NATIVE_ONLY])
# A GoogleTest program registered as one CTest test, built after the DEPENDS targets (the
# modules, programs and samples it runs). In the win32 build CTest runs it under
# Wine (the emulator), which needs the wine_prefix fixture. A program in which a test skips
# itself is reported as skipped, not passed; the SKIPPABLE tests, which skip where the machine
# lacks what they need, get CTest tests of their own (NAME.Suite.Test) so that only they are.
if(ZELVAR_WIN32 AND NOT TARGET wine_prefix_fixture)
  add_test(NAME wine_prefix COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh ${WINE_PREFIX})
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine)
  add_custom_target(wine_prefix_fixture)
endif()

function(zelvar_test name)
  cmake_parse_arguments(T "WIN32_ONLY;NATIVE_ONLY" "TIMEOUT" "LIBS;DEPENDS;LABELS;SKIPPABLE" ${ARGN})
  if(T_WIN32_ONLY AND NOT ZELVAR_WIN32)
    return()
  endif()
  if(T_NATIVE_ONLY AND ZELVAR_WIN32)
    return()
  endif()
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main host ${T_LIBS})
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set(tests ${name})
  if(T_SKIPPABLE)
    list(JOIN T_SKIPPABLE ":" skippable)
    add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${skippable})
    foreach(case ${T_SKIPPABLE})
      add_test(NAME ${name}.${case} COMMAND ${name} --gtest_filter=${case})
      list(APPEND tests ${name}.${case})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${tests} PROPERTIES
    ENVIRONMENT "ZELVAR_BIN=${CMAKE_BINARY_DIR}/bin;ZELVAR_SOURCE=${CMAKE_SOURCE_DIR}"
    TIMEOUT ${T_TIMEOUT}
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(T_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(ZELVAR_WIN32)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
  # Lets the caller set further properties on every CTest test of the program.
  set(ZELVAR_TEST_NAMES ${tests} PARENT_SCOPE)
endfunction()
