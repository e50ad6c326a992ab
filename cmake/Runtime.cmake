# Every Windows binary shares the toolchain's one C++ runtime, shipped beside
# them in bin/ so that the host, the packages and the module see the same
# exception machinery and heap.
set(DARE_RUNTIME_DLLS
  /usr/lib/gcc/i686-w64-mingw32/12-posix/libstdc++-6.dll
  /usr/lib/gcc/i686-w64-mingw32/12-posix/libgcc_s_dw2-1.dll
  /usr/i686-w64-mingw32/lib/libwinpthread-1.dll)
file(MAKE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
file(COPY ${DARE_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

# rapidjson is header-only; reach it through a shim folder so that the system
# include directory never lands on the cross compiler's search path.
set(DARE_SHIM_DIR ${CMAKE_BINARY_DIR}/shim)
file(MAKE_DIRECTORY ${DARE_SHIM_DIR})
file(CREATE_LINK /usr/include/rapidjson ${DARE_SHIM_DIR}/rapidjson SYMBOLIC)
add_library(rapidjson INTERFACE)
target_include_directories(rapidjson SYSTEM INTERFACE ${DARE_SHIM_DIR})
target_compile_definitions(rapidjson INTERFACE RAPIDJSON_HAS_STDSTRING=1)
