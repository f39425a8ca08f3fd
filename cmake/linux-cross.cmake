# Shared part of the Linux cross toolchain files: Debian's cross compilers
# for ONSTEP_TRIPLE, the target's libraries from its sysroot (/usr/TRIPLE) or
# from Debian's multiarch packages (/usr/lib/TRIPLE), and qemu-user as the
# emulator through which ctest runs the target's test executables.
set(CMAKE_C_COMPILER ${ONSTEP_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ONSTEP_TRIPLE}-g++)
set(CMAKE_AR ${ONSTEP_TRIPLE}-gcc-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ONSTEP_TRIPLE}-gcc-ranlib CACHE FILEPATH "")
set(CMAKE_LIBRARY_ARCHITECTURE ${ONSTEP_TRIPLE})

set(ONSTEP_SYSROOT /usr/${ONSTEP_TRIPLE})
# The header-only packages (CLI11, nlohmann-json) are found under /usr/share.
set(CMAKE_FIND_ROOT_PATH ${ONSTEP_SYSROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the target's .pc files only: those of Debian's multiarch
# packages, or, with ONSTEP_CROSS_DEPS, those of target packages unpacked
# into that folder (tools/cross-deps.sh unpacks inih, pugixml and libedit there).
# The checks' test projects read this file again, in the same process: they
# must see the same folder, or they would set the default back.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ONSTEP_CROSS_DEPS)
if(ONSTEP_CROSS_DEPS)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${ONSTEP_CROSS_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${ONSTEP_CROSS_DEPS}/usr/lib/${ONSTEP_TRIPLE}/pkgconfig)
else()
  set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ONSTEP_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
endif()

string(REGEX MATCH "^[^-]+" ONSTEP_QEMU_ARCH ${ONSTEP_TRIPLE})
find_program(ONSTEP_QEMU NAMES qemu-${ONSTEP_QEMU_ARCH} qemu-${ONSTEP_QEMU_ARCH}-static
             NO_CMAKE_FIND_ROOT_PATH)
# The sysroot's libraries come first, also where Debian's multiarch packages
# put other builds of the same libraries into /usr/lib/TRIPLE (a loader and a
# C library of different builds do not work together).
if(ONSTEP_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${ONSTEP_QEMU};-L;${ONSTEP_SYSROOT};-E;LD_LIBRARY_PATH=${ONSTEP_SYSROOT}/lib)
endif()
