# Cross build for 32-bit Windows with Debian's MinGW-w64, the POSIX thread model
# (g++-mingw-w64-i686-posix):
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(SIVIA_MINGW_PREFIX i686-w64-mingw32)
# The -posix compilers by name, whatever the alternatives point i686-w64-mingw32-g++ at:
# their std::thread pave on every core (the -win32 ones have no std::thread). The
# thread library, winpthreads, is linked in statically (-static), so the program still
# needs only the system's DLLs.
find_program(CMAKE_CXX_COMPILER NAMES ${SIVIA_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${SIVIA_MINGW_PREFIX}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${SIVIA_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${SIVIA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 arithmetic instead of the x87 unit: every processor that runs a supported 32-bit
# Windows has it (Pentium 4, Athlon 64 and later).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
