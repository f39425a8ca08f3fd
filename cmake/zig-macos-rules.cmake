# Read by CMake after its Darwin rules (see zig-macos-common.cmake): a shared
# library is linked by zig-macos-link.sh with ld64.lld, named by @rpath
# alone: no folder of the build machine is left in it.
set(CMAKE_CXX_CREATE_SHARED_LIBRARY
    "bash ${ONSTEP_MACOS_LINK} ${ONSTEP_ZIG} ${ONSTEP_ZIG_TARGET} ${ONSTEP_MACOS_ARCH} ${ONSTEP_MACOS_MIN} ${ONSTEP_LD64} <TARGET> @rpath/<TARGET_SONAME> -- <LINK_FLAGS> <OBJECTS> <LINK_LIBRARIES>")
