# Writes a document compressed as Debian ships them: gzip -9n, without the file's name and
# time, so that the same source gives the same bytes. A manual page (STUB_DIR given) first has
# the stub's folder of the default layout, as its source names it, replaced by the folder
# this build installs it in: ../lib/zaf/ (from the tool's folder) by FROM_BINDIR, lib/zaf/ by
# STUB_DIR. In the default layout the page is compressed as it stands.
# Run as a script:
#   cmake -DIN=<file> -DOUT=<file.gz> -DGZIP=<gzip> [-DSTUB_DIR=<dir> -DFROM_BINDIR=<path>] -P compress_doc.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT IN OR NOT OUT OR NOT GZIP)
  message(FATAL_ERROR "usage: cmake -DIN=<file> -DOUT=<file.gz> -DGZIP=<gzip> [-DSTUB_DIR=<dir> -DFROM_BINDIR=<path>] -P compress_doc.cmake")
endif()

set(source "${IN}")
if(DEFINED STUB_DIR)
  file(READ "${IN}" text)
  set(from_bindir_mark "<<zaf-from-bindir>>")
  set(stub_dir_mark "<<zaf-stub-dir>>")
  string(REPLACE "../lib/zaf/" "${from_bindir_mark}/" text "${text}")
  if(IS_ABSOLUTE "${STUB_DIR}")
    string(REPLACE "PREFIX/lib/zaf/" "${stub_dir_mark}/" text "${text}")
  endif()
  string(REPLACE "lib/zaf/" "${stub_dir_mark}/" text "${text}")
  string(REPLACE "${from_bindir_mark}" "${FROM_BINDIR}" text "${text}")
  string(REPLACE "${stub_dir_mark}" "${STUB_DIR}" text "${text}")
  string(REGEX REPLACE "\\.gz$" "" source "${OUT}")
  file(WRITE "${source}" "${text}")
endif()

execute_process(COMMAND "${GZIP}" -9n -c "${source}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${GZIP} -9n ${source} failed")
endif()
