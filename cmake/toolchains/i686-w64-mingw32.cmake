# Cross build for 32-bit Windows with Debian's mingw-w64.
#
# The posix thread model compiler is used throughout: GoogleTest needs its
# std::mutex, and a DLL that uses no threads still imports no winpthread.
# No -march is given: the compiler's default (pentiumpro, x87, no SSE2) runs on
# every controller of this class.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KOV_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KOV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KOV_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${KOV_MINGW_TRIPLE}-dlltool)

# Finds look only in the cross sysroot and in the prefixes a program names
# (CMAKE_PREFIX_PATH, e.g. an install of the kov package): never in the
# host's folders, whose headers and libraries are not for this compiler.
set(CMAKE_FIND_ROOT_PATH /usr/${KOV_MINGW_TRIPLE})
foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    list(APPEND CMAKE_FIND_ROOT_PATH ${prefix})
endforeach()
if(DEFINED ENV{CMAKE_PREFIX_PATH})
    string(REPLACE ":" ";" env_prefixes "$ENV{CMAKE_PREFIX_PATH}")
    list(APPEND CMAKE_FIND_ROOT_PATH ${env_prefixes})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# DLLs carry the GCC and C++ run-time parts they use, so they import only
# KERNEL32 and msvcrt besides their SDK; executables are linked fully static.
# No time stamp, and in release builds no symbols (the static run-time parts
# bring debug sections that name the build folder): the same sources give
# the same DLL bytes.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
