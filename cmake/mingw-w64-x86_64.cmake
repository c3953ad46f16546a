# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread and the framework's threads need).
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (TALVORIN_MINGW_TRIPLE x86_64-w64-mingw32)

set (CMAKE_C_COMPILER ${TALVORIN_MINGW_TRIPLE}-gcc-posix)
set (CMAKE_CXX_COMPILER ${TALVORIN_MINGW_TRIPLE}-g++-posix)
set (CMAKE_RC_COMPILER ${TALVORIN_MINGW_TRIPLE}-windres)

# Libraries and headers come from the cross root (and the prefixes given in
# CMAKE_PREFIX_PATH, such as the image libraries built for Windows); the build's
# tools are the machine's own.
set (CMAKE_FIND_ROOT_PATH /usr/${TALVORIN_MINGW_TRIPLE})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
