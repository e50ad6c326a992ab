# GoogleTest from Debian's source package, built with the cross toolchain.
enable_testing()
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# dare_add_test(NAME SOURCES... [LIBS libs...] [LABELS labels...] [PROPERTIES p v ...])
# A GoogleTest program run under Wine; its cases become CTest tests, each
# bounded to 300 s. A table's cases are named by their row's name only
# (NO_PRETTY_VALUES): the printed value of a row, bytes of a struct, would
# make names hundreds of characters long, and ctest pads every line to the
# longest.
function(dare_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES WIN32_EXECUTABLE OFF)
  # No LABELS at all rather than an empty one, which a list drops: the next
  # word, TIMEOUT, would become the label and the bound would be lost.
  set(properties TIMEOUT 300 ${T_PROPERTIES})
  if(T_LABELS)
    list(PREPEND properties LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
    PROPERTIES ${properties})
endfunction()
