# Cross-building for x86_64-freebsd with Zig: see zig.cmake.
set(GLISK_ZIG_TARGET x86_64-freebsd)
set(CMAKE_SYSTEM_NAME FreeBSD)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
