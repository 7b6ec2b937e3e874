# Cross build for 64-bit Windows with Debian's MinGW-w64 (GCC 12, POSIX threads).
# KEYPRISM_MINGW_DIR is where scripts/fetch-windows-deps.sh built the 12.0 headers and a static
# expat; it is carried into CMake's own test projects, which read this file again.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(keyprism_mingw_host x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${keyprism_mingw_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${keyprism_mingw_host}-g++-posix)
set(CMAKE_RC_COMPILER ${keyprism_mingw_host}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${keyprism_mingw_host})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KEYPRISM_MINGW_DIR)

if (KEYPRISM_MINGW_DIR)
    list(APPEND CMAKE_FIND_ROOT_PATH "${KEYPRISM_MINGW_DIR}/expat" "${KEYPRISM_MINGW_DIR}/png" "${KEYPRISM_MINGW_DIR}/jpeg")
    # The 12.0 headers go ahead of Debian's 10.0 ones.
    set(keyprism_mingw_headers "${KEYPRISM_MINGW_DIR}/headers/include")
    set(CMAKE_C_FLAGS_INIT "-isystem ${keyprism_mingw_headers}")
    set(CMAKE_CXX_FLAGS_INIT "-isystem ${keyprism_mingw_headers}")
endif()

# Each artefact is one file: libgcc, libstdc++ and winpthread are linked in, and zlib is the static
# library, not zlib1.dll's import library (the others are built static only).
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
