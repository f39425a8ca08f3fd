# Cross build for 32-bit Windows (the host's 32-bit edition) with Debian's
# mingw-w64 for i686, posix-threads variant. Member functions there use the
# Microsoft thiscall convention, as the host's own compiler does.
#   cmake -S . -B build-windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DONSTEP_PLUGIN_ONLY=ON
set(CMAKE_SYSTEM_PROCESSOR i686)
# Floating point in SSE2 registers, as on x64 and as the host's compiler does
# by default: x87's extended precision would round the driver's single- and
# double-precision arithmetic differently. The host's threads keep the stack
# 4-byte aligned only, so functions that need more realign it themselves.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(MINGW_TRIPLE i686-w64-mingw32)
# /usr/lib/wine/wine is the 32-bit loader; the wine wrapper picks it too.
set(ONSTEP_WINE_NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
