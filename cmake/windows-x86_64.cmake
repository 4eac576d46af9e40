# Cross-building the Windows programs on Debian with mingw-w64 (the posix
# thread model: the win32 one has no std::thread). Used by ./dev for
# build-windows/: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SARNITH_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SARNITH_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SARNITH_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${SARNITH_MINGW}-windres)

# Libraries and headers of the target only (zlib from libz-mingw-w64-dev),
# programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${SARNITH_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
