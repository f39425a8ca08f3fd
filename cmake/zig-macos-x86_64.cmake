# Cross build of the plug-in for macOS on Intel Macs, with Zig's C++
# toolchain (see zig-macos-common.cmake).
#   cmake -S . -B build/macos/x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-macos-x86_64.cmake -DONSTEP_PLUGIN_ONLY=ON
set(ONSTEP_MACOS_ARCH x86_64)
set(ONSTEP_ZIG_TARGET x86_64-macos.11.0)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos-common.cmake)
