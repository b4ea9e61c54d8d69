# Cross-building for aarch64-macos with Zig: see zig.cmake.
set(GLISK_ZIG_TARGET aarch64-macos)
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
