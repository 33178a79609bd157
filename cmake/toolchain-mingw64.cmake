# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads, so
# std::thread and friends work). Used by scripts/test-windows; the image
# libraries JUCE needs come from the prefix in VANTOREL_WIN_DEPS_PREFIX.
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (mingwTriple x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${mingwTriple}-gcc-posix)
set (CMAKE_CXX_COMPILER ${mingwTriple}-g++-posix)
set (CMAKE_RC_COMPILER ${mingwTriple}-windres)

# Wine runs the test executables, so CTest and gtest discovery work as on Linux.
find_program (VANTOREL_WINE wine)
if (VANTOREL_WINE)
    set (CMAKE_CROSSCOMPILING_EMULATOR "${VANTOREL_WINE}")
endif()

set (VANTOREL_WIN_DEPS_PREFIX "$ENV{VANTOREL_WIN_DEPS_PREFIX}" CACHE PATH
     "Prefix holding the cross-built libpng, libjpeg and GoogleTest")
# try_compile projects read this file again, in the same process: hand them the
# prefix, or they would reset the pkg-config path below.
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTOREL_WIN_DEPS_PREFIX)

set (CMAKE_FIND_ROOT_PATH /usr/${mingwTriple} ${VANTOREL_WIN_DEPS_PREFIX})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# JUCE's CMake package is the host's (it is only CMake code and sources), and
# GTest's config package comes from the cross prefix.
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config must only see the cross prefix, never the host's .pc files.
set (ENV{PKG_CONFIG_LIBDIR} "${VANTOREL_WIN_DEPS_PREFIX}/lib/pkgconfig:/usr/${mingwTriple}/lib/pkgconfig")
set (ENV{PKG_CONFIG_SYSROOT_DIR} "")
