# Cross build for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64).
# The programs are linked with the static runtime, so that each .exe runs alone.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZAF_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZAF_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZAF_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${ZAF_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZAF_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here run under wine when the build runs them.
find_program(ZAF_WINE wine)
if(ZAF_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZAF_WINE})
endif()

# CLI11 is header-only and target-neutral: take the host's package, and of its headers only
# its own, since the host's include directory holds the host's C library as well. The tool's
# build points CLI11's target at ZAF_HOST_HEADERS.
if(EXISTS /usr/include/CLI/CLI.hpp)
  set(ZAF_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${ZAF_HOST_HEADERS})
  if(NOT EXISTS ${ZAF_HOST_HEADERS}/CLI)
    file(CREATE_LINK /usr/include/CLI ${ZAF_HOST_HEADERS}/CLI SYMBOLIC)
  endif()
endif()
if(NOT DEFINED CLI11_DIR AND EXISTS /usr/share/cmake/CLI11/CLI11Config.cmake)
  set(CLI11_DIR /usr/share/cmake/CLI11)
endif()
