# Cross build for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686):
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(SIVIA_MINGW_PREFIX i686-w64-mingw32)
# The -win32 variants use Windows' own threads, so no winpthread DLL is needed.
find_program(CMAKE_CXX_COMPILER NAMES ${SIVIA_MINGW_PREFIX}-g++-win32 ${SIVIA_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${SIVIA_MINGW_PREFIX}-gcc-win32 ${SIVIA_MINGW_PREFIX}-gcc)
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
