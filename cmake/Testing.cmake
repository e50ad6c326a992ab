# GoogleTest from Debian's source package, built with the cross toolchain.
enable_testing()
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# dare_discover_tests(TARGET [TEST_PREFIX prefix] [PROPERTIES p v ...])
# The program's cases become CTest tests when CTest runs, each with the given
# properties, list values whole (RESOURCE_LOCK "a;b", LABELS, ENVIRONMENT).
# gtest_discover_tests would flatten such a list into words, the second lock
# read as a property's name; so the properties are set by a script of our own
# that CTest reads after the discovered tests, on the list of their names.
function(dare_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 D "" "TEST_PREFIX" "PROPERTIES")
  string(MAKE_C_IDENTIFIER "${target}_${D_TEST_PREFIX}tests" list)
  gtest_discover_tests(${target} TEST_PREFIX "${D_TEST_PREFIX}" TEST_LIST ${list}
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES)
  set(properties "")
  foreach(word IN LISTS D_PROPERTIES)
    string(APPEND properties " [==[${word}]==]")
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${list}_properties.cmake)
  file(WRITE ${script}
    "if(${list})\n  set_tests_properties(\${${list}} PROPERTIES${properties})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# dare_add_test(NAME SOURCES... [LIBS libs...] [LABELS labels...] [PROPERTIES p v ...])
# A GoogleTest program run under Wine; its cases become CTest tests, each
# bounded to 300 s. A table's cases are named by their row's name only
# (NO_PRETTY_VALUES): the printed value of a row, bytes of a struct, would
# make names hundreds of characters long, and ctest pads every line to the
# longest.
function(dare_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "" "SOURCES;LIBS;LABELS;PROPERTIES")
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES WIN32_EXECUTABLE OFF)
  # Quoted, so that a list value keeps its escaped semicolons on the way.
  set(properties TIMEOUT 300)
  if(T_PROPERTIES)
    string(APPEND properties ";${T_PROPERTIES}")
  endif()
  if(T_LABELS)
    string(REPLACE ";" "\\;" labels "${T_LABELS}")
    string(APPEND properties ";LABELS;${labels}")
  endif()
  dare_discover_tests(${name} PROPERTIES ${properties})
endfunction()
