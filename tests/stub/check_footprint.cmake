# Checks what the built stub carries: at most 65536 bytes, and no library beyond the system's
# C library (on Linux libc and the dynamic loader, on Windows KERNEL32 and the C runtime DLL).
# Run as a script: cmake -DSTUB=<path> -DOBJDUMP=<objdump for its format> -P check_footprint.cmake
cmake_minimum_required(VERSION 3.25)

set(MAX_STUB_BYTES 65536)
# The libraries a stub may need: those that every system of its kind has.
set(ALLOWED_ELF "^(libc\\.so\\.6|ld-linux[-a-z0-9_.]*\\.so\\.[0-9]+)$")
set(ALLOWED_PE "^(kernel32\\.dll|msvcrt\\.dll|ucrtbase\\.dll|api-ms-win-crt-[a-z0-9-]+\\.dll)$")

if(NOT STUB OR NOT OBJDUMP)
  message(FATAL_ERROR "usage: cmake -DSTUB=<stub> -DOBJDUMP=<objdump> -P check_footprint.cmake")
endif()
if(NOT EXISTS "${STUB}")
  message(FATAL_ERROR "${STUB}: no such file")
endif()

set(failures "")

file(SIZE "${STUB}" size)
if(size GREATER MAX_STUB_BYTES)
  list(APPEND failures "${size} bytes, more than ${MAX_STUB_BYTES}")
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${STUB}" OUTPUT_VARIABLE headers RESULT_VARIABLE status
                ERROR_VARIABLE objdump_errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${STUB} failed: ${objdump_errors}")
endif()

# ELF: "  NEEDED               libc.so.6" in the dynamic section; PE: "	DLL Name: KERNEL32.dll" in
# the import table. A file with neither is not a format this check knows.
string(REGEX MATCHALL "\n[ \t]*NEEDED[ \t]+[^\n]+" elf_needed "${headers}")
string(REGEX MATCHALL "\n[ \t]*DLL Name:[ \t]*[^\n]+" pe_needed "${headers}")
string(FIND "${headers}" "file format elf" is_elf)
string(FIND "${headers}" "file format pei-" is_pe)
if(NOT is_elf EQUAL -1)
  set(allowed "${ALLOWED_ELF}")
  set(entries ${elf_needed})
  set(prefix "NEEDED")
elseif(NOT is_pe EQUAL -1)
  set(allowed "${ALLOWED_PE}")
  set(entries ${pe_needed})
  set(prefix "DLL Name:")
else()
  message(FATAL_ERROR "${STUB}: neither an ELF nor a PE file to ${OBJDUMP}")
endif()

set(libraries "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\n[ \t]*${prefix}[ \t]*" "" name "${entry}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" lower)
  list(APPEND libraries "${name}")
  if(NOT lower MATCHES "${allowed}")
    list(APPEND failures "needs ${name}")
  endif()
endforeach()
if(NOT libraries)
  list(APPEND failures "no needed library found in the output of ${OBJDUMP} -p")
endif()

list(JOIN libraries ", " library_text)
if(failures)
  list(JOIN failures "; " failure_text)
  message(FATAL_ERROR "${STUB}: ${failure_text} (needs: ${library_text})")
endif()
message(STATUS "${STUB}: ${size} bytes, needs ${library_text}")
