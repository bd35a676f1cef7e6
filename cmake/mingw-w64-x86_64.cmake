# Cross-compiles for 64-bit Windows with the distribution's MinGW-w64 compilers
# in their POSIX-threads variant (std::thread and std::mutex need it). Used to
# build Qt for Windows and, chained behind Qt's own toolchain file, the tool
# set itself (scripts/windows does both).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QL_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW tree (and the prefixes handed in
# through CMAKE_PREFIX_PATH), never from the Linux system; programs such as
# Qt's host tools run on the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
