# Common settings for every Windows target of this project.
option(QVL_BUILD_TESTS "Build the test programs" ON)
option(QVL_BUILD_BENCH "Build the benchmark programs" ON)

find_path(QVL_JNI_INCLUDE jni.h
  PATHS /usr/lib/jvm/java-17-openjdk-amd64/include
  NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
find_library(QVL_ZLIB NAMES libz.a REQUIRED)
find_path(QVL_ZLIB_INCLUDE zlib.h REQUIRED)

# Compile options shared by all our targets (not by GoogleTest).
add_library(qvl_options INTERFACE)
target_compile_options(qvl_options INTERFACE
  -Wall -Wextra -ffunction-sections -fdata-sections)
target_compile_definitions(qvl_options INTERFACE
  UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX
  $<$<STREQUAL:${QVL_ARCH},x86>:QVL_ARCH_X86> $<$<STREQUAL:${QVL_ARCH},x64>:QVL_ARCH_X64>)
target_include_directories(qvl_options SYSTEM INTERFACE
  ${QVL_JNI_INCLUDE} ${CMAKE_SOURCE_DIR}/cmake/jni ${QVL_ZLIB_INCLUDE})
# Static runtime: a deliverable must not need libgcc/libstdc++/winpthread DLLs.
target_link_options(qvl_options INTERFACE -static -static-libgcc -static-libstdc++ -Wl,--gc-sections)

set(QVL_MANIFEST_RC ${CMAKE_SOURCE_DIR}/cmake/manifest/app_manifest.rc)

# Strip a deliverable at link time. Appended data must start right after the last
# section, so a shipped image may carry no symbol table. (objcopy --strip-all leaves a
# small symbol table in x86 images; the linker's -s does not.)
function(qvl_strip target)
  target_link_options(${target} PRIVATE -s)
endfunction()

# qvl_add_executable(<name> [GUI] SOURCES ...): a stripped, statically linked
# executable with our application manifest.
function(qvl_add_executable name)
  cmake_parse_arguments(A "GUI" "" "SOURCES" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${QVL_MANIFEST_RC})
  if(A_GUI)
    set_target_properties(${name} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
  target_link_libraries(${name} PRIVATE qvl_options)
  qvl_strip(${name})
endfunction()

# qvl_add_library(<name> <dir>): a static library of every <dir>/*.cpp except the
# entry points (*_main.cpp), which belong to the executables.
function(qvl_add_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${dir})
    target_link_libraries(${name} PUBLIC qvl_options)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir})
    target_link_libraries(${name} INTERFACE qvl_options)
  endif()
endfunction()
