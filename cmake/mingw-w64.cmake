# Cross build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix).
#
# The "-posix" compilers are the ones whose C++ library has std::thread and std::mutex. Every
# program is linked statically, so zarnek-launcher.exe needs nothing beyond the system's DLLs.
# Tests run under Wine through CMAKE_CROSSCOMPILING_EMULATOR, which the "windows" preset sets.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZARNEK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZARNEK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZARNEK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZARNEK_MINGW_PREFIX}-windres)

# Only the target's own headers and libraries; the host's must never be picked up.
set(CMAKE_FIND_ROOT_PATH /usr/${ZARNEK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 APIs; source and program texts are UTF-8.
set(CMAKE_CXX_FLAGS_INIT
    "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE -finput-charset=UTF-8 -fexec-charset=UTF-8")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Libraries of the target (zlib for the tests) are linked statically like everything else.
set(ZLIB_USE_STATIC_LIBS ON)
