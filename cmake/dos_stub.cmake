# The DOS stub beside the host's programs: zaf-pack create --target dos finds
# zaf-sfx-dos.exe in the build directory as it finds zaf-sfx. Built as a project of its own
# with the DOS toolchain (cmake/toolchain-dos.cmake) in dos/ under this build, whenever the
# system's g++ can make 16-bit code with the 32-bit headers (Debian: g++-multilib).
option(ZAF_BUILD_DOS_STUB "Build the MS-DOS stub zaf-sfx-dos.exe beside the host's programs" ON)

set(ZAF_DOS_STUB_BUILT OFF)
if(ZAF_BUILD_DOS_STUB AND UNIX AND NOT CMAKE_CROSSCOMPILING AND NOT ZAF_BUILD_FUZZ)
  execute_process(
    COMMAND g++ -m16 -march=i386 -ffreestanding -fsyntax-only -x c++ -
    INPUT_FILE ${PROJECT_SOURCE_DIR}/cmake/dos_probe.cpp
    RESULT_VARIABLE ZAF_DOS_PROBE OUTPUT_QUIET ERROR_QUIET)
  if(ZAF_DOS_PROBE EQUAL 0)
    include(ExternalProject)
    ExternalProject_Add(zaf_dos_stub
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/dos
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-dos.cmake
                 -DCMAKE_BUILD_TYPE=MinSizeRel -DZAF_WERROR=${ZAF_WERROR}
      BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target zaf-sfx
      INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/zaf-sfx-dos.exe ${CMAKE_BINARY_DIR}/zaf-sfx-dos.exe
      BUILD_ALWAYS TRUE
      BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/zaf-sfx-dos.exe)
    set(ZAF_DOS_STUB_BUILT ON)
  else()
    message(STATUS "The DOS stub is not built: g++ -m16 lacks the 32-bit headers (Debian: g++-multilib)")
  endif()
endif()
