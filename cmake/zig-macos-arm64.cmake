# Cross build of the plug-in for macOS on Apple silicon, with Zig's C++
# toolchain (see zig-macos-common.cmake).
#   cmake -S . -B build/macos/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-macos-arm64.cmake -DONSTEP_PLUGIN_ONLY=ON
set(ONSTEP_MACOS_ARCH arm64)
set(ONSTEP_ZIG_TARGET aarch64-macos.11.0)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos-common.cmake)
