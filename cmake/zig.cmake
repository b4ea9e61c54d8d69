# Cross-compiling with Zig, whose "zig cc" and "zig c++" carry the C
# libraries and system headers of every target they build for. Included by
# the toolchain files zig-<target>.cmake, which name the target.
#
# The launchers zig-cc, zig-c++, zig-ar and zig-ranlib are looked for in
# the directory the environment's GLISK_ZIG_BIN names, and the target's
# own libraries (ncurses, built for it) under GLISK_ZIG_SYSROOT:
# tools/cross-build sets both.
if(NOT DEFINED ENV{GLISK_ZIG_BIN} OR NOT DEFINED ENV{GLISK_ZIG_SYSROOT})
  message(FATAL_ERROR "GLISK_ZIG_BIN and GLISK_ZIG_SYSROOT are not set: run tools/cross-build")
endif()
set(CMAKE_C_COMPILER $ENV{GLISK_ZIG_BIN}/zig-cc)
set(CMAKE_CXX_COMPILER $ENV{GLISK_ZIG_BIN}/zig-c++)
set(CMAKE_AR $ENV{GLISK_ZIG_BIN}/zig-ar CACHE FILEPATH "")
set(CMAKE_RANLIB $ENV{GLISK_ZIG_BIN}/zig-ranlib CACHE FILEPATH "")
set(CMAKE_C_COMPILER_TARGET ${GLISK_ZIG_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${GLISK_ZIG_TARGET})

# Libraries and headers from the target's own tree alone; none of this
# machine's, pkg-config's among them.
set(CMAKE_FIND_ROOT_PATH $ENV{GLISK_ZIG_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "$ENV{GLISK_ZIG_SYSROOT}/lib/pkgconfig")

# ncurses is linked statically: no library of the build's own is left for
# Apple's install_name_tool to rename, and Zig brings no such tool.
if(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  set(CMAKE_INSTALL_NAME_TOOL /bin/true CACHE FILEPATH "" FORCE)
endif()
