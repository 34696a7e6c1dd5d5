# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads,
# which the C++ standard library's threads need).
#
# VESKARO_WINDOWS_DEPS, when given, is the prefix the Windows libraries were
# installed into (Allegro): headers, libraries and pkg-config files are looked
# up there and nowhere on the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

# Programs (compilers, pkg-config, zip) are the build machine's own; only
# what ends up in the game comes from the target's root.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw})
if(DEFINED VESKARO_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VESKARO_WINDOWS_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${VESKARO_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows programs built here run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
