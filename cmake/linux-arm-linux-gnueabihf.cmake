# Cross build for 32-bit ARM Linux (ARMv7, hard-float) with Debian's
# arm-linux-gnueabihf cross compiler; ctest runs the tests under qemu-arm.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/linux-arm-linux-gnueabihf.cmake -DONSTEP_PLUGIN_ONLY=ON
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(ONSTEP_TRIPLE arm-linux-gnueabihf)
# GCC notes where the 32-bit ARM passing of some arguments changed in GCC 7.1;
# nothing here is linked with code built by an older GCC.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
