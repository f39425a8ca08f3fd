# What both macOS slices share; the including toolchain file sets
# ONSTEP_MACOS_ARCH (arm64, x86_64) and ONSTEP_ZIG_TARGET first.
#
# Zig's C++ toolchain compiles with no Apple SDK: it carries the macOS C
# headers, libc++ and the stubs of libSystem (lib/libc/darwin/libSystem.tbd).
# tools/macos-toolchain.sh installs it into the build tree; ONSTEP_ZIG names
# another. Zig's own linker exports libc++'s replaceable operator new and
# delete and two linker symbols, and takes no export list, so the plug-in is
# linked by LLVM's ld64.lld (cmake/zig-macos-link.sh): only the two entry
# points leave it, and it carries an ad-hoc code signature on both slices.
#
# libc++ is linked into the library, a copy of our own beside whatever the
# host uses. That is safe only because no standard-library type crosses the
# host's interfaces (host/ declares plain pointers, integers and doubles):
# keep it so.
#
# Only the plug-in and its unit tests build, nothing of the host kit, the
# command-line host or the simulator; the tests are compiled and linked,
# never run here.
set(CMAKE_SYSTEM_NAME Darwin)
set(ONSTEP_PLUGIN_ONLY ON CACHE BOOL "Build only the plug-in and its unit tests (cross builds)" FORCE)
set(CMAKE_SYSTEM_PROCESSOR ${ONSTEP_MACOS_ARCH})
# The oldest macOS that Zig targets; the README names it.
set(ONSTEP_MACOS_MIN 11.0)
set(CMAKE_OSX_DEPLOYMENT_TARGET ${ONSTEP_MACOS_MIN} CACHE STRING "")
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "")
set(CMAKE_OSX_SYSROOT "" CACHE STRING "")

if(NOT ONSTEP_ZIG)
  # Where tools/macos-toolchain.sh puts it, whichever package the pin names.
  file(GLOB zig_found ${CMAKE_CURRENT_LIST_DIR}/../build/macos/toolchain/node_modules/*/zig
       ${CMAKE_CURRENT_LIST_DIR}/../build/macos/toolchain/node_modules/*/*/zig)
  if(zig_found)
    list(GET zig_found 0 zig_found)
  endif()
  set(ONSTEP_ZIG "${zig_found}" CACHE FILEPATH "zig, whose C++ toolchain compiles for macOS")
endif()
if(NOT EXISTS "${ONSTEP_ZIG}")
  message(FATAL_ERROR "no zig: run tools/macos-toolchain.sh, or name one with -DONSTEP_ZIG=PATH")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ONSTEP_ZIG ONSTEP_ZIG_TARGET ONSTEP_MACOS_ARCH)
set(CMAKE_CXX_COMPILER ${ONSTEP_ZIG} c++ -target ${ONSTEP_ZIG_TARGET})
set(CMAKE_C_COMPILER ${ONSTEP_ZIG} cc -target ${ONSTEP_ZIG_TARGET})
# Zig adds debug information unless told not to; a Debug build still asks for it.
set(CMAKE_CXX_FLAGS_INIT -g0)
set(CMAKE_C_FLAGS_INIT -g0)

# Debian's LLVM tools: archives, the plug-in's linker, and what CMake's
# Darwin rules ask for.
file(GLOB llvm_bins /usr/lib/llvm-*/bin)
list(SORT llvm_bins COMPARE NATURAL ORDER DESCENDING)
find_program(ONSTEP_LD64 NAMES ld64.lld ld64.lld-14 PATHS ${llvm_bins} REQUIRED)
get_filename_component(llvm_bin ${ONSTEP_LD64} DIRECTORY)
find_program(CMAKE_AR NAMES llvm-ar PATHS ${llvm_bin} ${llvm_bins} NO_DEFAULT_PATH REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib PATHS ${llvm_bin} ${llvm_bins} NO_DEFAULT_PATH REQUIRED)
find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool PATHS ${llvm_bin} ${llvm_bins}
             NO_DEFAULT_PATH REQUIRED)
find_program(CMAKE_STRIP NAMES llvm-strip PATHS ${llvm_bin} ${llvm_bins} NO_DEFAULT_PATH REQUIRED)
find_program(CMAKE_NM NAMES llvm-nm PATHS ${llvm_bin} ${llvm_bins} NO_DEFAULT_PATH REQUIRED)
find_program(CMAKE_OBJDUMP NAMES llvm-objdump PATHS ${llvm_bin} ${llvm_bins} NO_DEFAULT_PATH REQUIRED)

# Shared libraries (the plug-in) are linked by zig-macos-link.sh; the unit
# tests' executables by Zig itself.
set(ONSTEP_MACOS_LINK ${CMAKE_CURRENT_LIST_DIR}/zig-macos-link.sh)
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX ${CMAKE_CURRENT_LIST_DIR}/zig-macos-rules.cmake)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
