# Where an install puts each file: the standard folders of GNUInstallDirs, which a packager
# sets (CMAKE_INSTALL_BINDIR, CMAKE_INSTALL_LIBDIR, CMAKE_INSTALL_MANDIR, ...), and the stub's
# folder, ZAF_STUB_INSTALL_DIR (LIBDIR/zaf unless set; LIBEXECDIR/zaf suits some systems). The
# tool looks for the stub by the path from BINDIR to that folder, worked out here and compiled
# into it (ZAF_STUB_FROM_BINDIR), so that an install under any prefix finds its stub.
include(GNUInstallDirs)

set(ZAF_STUB_INSTALL_DIR "" CACHE STRING "Folder of the stub zaf-sfx in an install, relative to the prefix or absolute (default: LIBDIR/zaf)")
if(NOT ZAF_STUB_INSTALL_DIR)
  set(ZAF_STUB_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/zaf")
endif()

# The documents go into a folder named for the package, as Debian asks, rather than for the
# project, unless one was chosen.
if("$CACHE{CMAKE_INSTALL_DOCDIR}" STREQUAL "")
  set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/zaf-pack")
endif()

if(IS_ABSOLUTE "${ZAF_STUB_INSTALL_DIR}")
  set(zaf_full_stub_dir "${ZAF_STUB_INSTALL_DIR}")
else()
  set(zaf_full_stub_dir "${CMAKE_INSTALL_PREFIX}/${ZAF_STUB_INSTALL_DIR}")
endif()
file(RELATIVE_PATH ZAF_STUB_FROM_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}" "${zaf_full_stub_dir}")
if(ZAF_STUB_FROM_BINDIR STREQUAL "")
  set(ZAF_STUB_FROM_BINDIR ".")
endif()
# A path relative to the prefix on one side and absolute on the other holds only under the
# prefix configured: an install given another one leaves the tool looking in the wrong place.
set(zaf_absolute_dirs 0)
foreach(dir IN ITEMS "${CMAKE_INSTALL_BINDIR}" "${ZAF_STUB_INSTALL_DIR}")
  if(IS_ABSOLUTE "${dir}")
    math(EXPR zaf_absolute_dirs "${zaf_absolute_dirs} + 1")
  endif()
endforeach()
if(zaf_absolute_dirs EQUAL 1)
  message(WARNING "One of CMAKE_INSTALL_BINDIR (${CMAKE_INSTALL_BINDIR}) and ZAF_STUB_INSTALL_DIR "
                  "(${ZAF_STUB_INSTALL_DIR}) is absolute and the other not: zaf-pack finds its stub "
                  "as ${ZAF_STUB_FROM_BINDIR}/ from its folder only when installed under "
                  "${CMAKE_INSTALL_PREFIX}")
endif()

# The stub as the tool embeds it, the tests run it and an install copies it: the stripped copy
# that src/ makes of the linked program, beside the tool in the build folder.
set(ZAF_STUB_FILE "${CMAKE_BINARY_DIR}/zaf-sfx${CMAKE_EXECUTABLE_SUFFIX}")
