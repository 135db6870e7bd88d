# What `cmake --install` puts under the prefix, in the folders of cmake/layout.cmake, and the
# Debian package CPack makes of it:
#   BINDIR                  zaf-pack
#   ZAF_STUB_INSTALL_DIR    zaf-sfx, the stub's stripped copy (LIBDIR/zaf unless chosen), where
#                           zaf-pack looks from its own folder
#   MANDIR/man1             zaf-pack.1.gz, zaf-sfx.1.gz
#   DATAROOTDIR             completion for bash and zsh
#   DOCDIR                  copyright, the licence in Debian's machine-readable form
# and, in the package alone (component deb), its changelog in DOCDIR and lintian's overrides.
# The stub is linked as a C program and needs the C library alone; the tool needs the system's
# C++ runtime. The package's dependencies are read from both by dpkg-shlibdeps.
install(TARGETS zaf-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${ZAF_STUB_FILE} DESTINATION ${ZAF_STUB_INSTALL_DIR})
# The DOS stub beside it, where it was built (dos_stub.cmake): a file for DOS, no program of
# this system, so not executable here; its lintian tags, if any, are overridden in
# packaging/lintian-overrides.
if(ZAF_DOS_STUB_BUILT)
  install(FILES ${CMAKE_BINARY_DIR}/zaf-sfx-dos.exe DESTINATION ${ZAF_STUB_INSTALL_DIR}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# The manual pages and the changelog, compressed as Debian ships them.
find_program(ZAF_GZIP gzip REQUIRED)
set(ZAF_DOC_BUILD_DIR ${CMAKE_BINARY_DIR}/doc)
set(ZAF_COMPRESSED_DOCS "")
foreach(page zaf-pack zaf-sfx)
  set(out ${ZAF_DOC_BUILD_DIR}/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZAF_DOC_BUILD_DIR}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/man/${page}.1 -DOUT=${out} -DGZIP=${ZAF_GZIP}
            -DSTUB_DIR=${ZAF_STUB_INSTALL_DIR} -DFROM_BINDIR=${ZAF_STUB_FROM_BINDIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/compress_doc.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/compress_doc.cmake
    VERBATIM)
  list(APPEND ZAF_COMPRESSED_DOCS ${out})
endforeach()
set(ZAF_CHANGELOG_GZ ${ZAF_DOC_BUILD_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${ZAF_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZAF_DOC_BUILD_DIR}
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/packaging/changelog -DOUT=${ZAF_CHANGELOG_GZ}
          -DGZIP=${ZAF_GZIP} -P ${PROJECT_SOURCE_DIR}/cmake/compress_doc.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_SOURCE_DIR}/cmake/compress_doc.cmake
  VERBATIM)
add_custom_target(zaf-docs ALL DEPENDS ${ZAF_COMPRESSED_DOCS} ${ZAF_CHANGELOG_GZ})

install(FILES ${ZAF_COMPRESSED_DOCS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completions/zaf-pack.bash DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
        RENAME zaf-pack)
install(FILES completions/_zaf-pack DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/site-functions)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${ZAF_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME zaf-pack COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME "zaf-pack")
set(CPACK_PACKAGE_VENDOR "zaf-sfx")
set(CPACK_PACKAGE_CONTACT "zaf-sfx maintainers <maintainers@zaf-sfx.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Self-extracting archives: zaf-pack and the zaf-sfx extraction program")
set(CPACK_PACKAGE_DESCRIPTION [[
zaf-pack writes self-extracting archives: a copy of the extraction program
zaf-sfx followed by the files it carries, each compressed with LZW or stored.
Run, such a file shows its banner, asks before it begins and extracts every
file into the current directory, checking its size and CRC-16 and setting
its time. The extraction program needs nothing but the C library.

zaf-pack also lists, tests and extracts these archives without running them.
An archive holds at most 300 files under DOS 8.3 names, and 2 GiB in all.
]])
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package's own revision: the changelog's newest entry names the version it makes.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# The tool's installed copy stripped (the stub is stripped by the build); folders and control
# files with the modes Debian expects, whatever the umask of the build.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Everything of the install and the package's own files (component deb), in one package.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")
include(CPack)
