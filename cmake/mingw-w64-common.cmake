# What both Windows cross builds share; the including toolchain file sets
# CMAKE_SYSTEM_PROCESSOR, MINGW_TRIPLE and ONSTEP_WINE_NAMES first.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Executables (the unit tests) carry their runtime too, so they run under
# wine without the toolchain's DLLs on the search path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Lets ctest run the test executables through wine of the same width.
find_program(ONSTEP_WINE NAMES ${ONSTEP_WINE_NAMES} PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ONSTEP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ONSTEP_WINE})
endif()

# The release DLL ships without its symbol table; the export table stays.
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
