# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it:
# the tool in bin/, the stub in lib/zaf/ (where the tool looks from its own bin/), the two
# manual pages, and completion for bash and zsh.
install(TARGETS zaf-pack RUNTIME DESTINATION bin)
install(TARGETS zaf-sfx RUNTIME DESTINATION lib/zaf)
# The DOS stub beside it, where it was built (dos_stub.cmake): a file for DOS, no program of
# this system, so not executable here.
if(ZAF_DOS_STUB_BUILT)
  install(FILES ${CMAKE_BINARY_DIR}/zaf-sfx-dos.exe DESTINATION lib/zaf
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
install(FILES man/zaf-pack.1 man/zaf-sfx.1 DESTINATION share/man/man1)
install(FILES completions/zaf-pack.bash DESTINATION share/bash-completion/completions RENAME zaf-pack)
install(FILES completions/_zaf-pack DESTINATION share/zsh/site-functions)

set(CPACK_PACKAGE_NAME "zaf-pack")
set(CPACK_PACKAGE_VENDOR "zaf-sfx")
set(CPACK_PACKAGE_CONTACT "zaf-sfx developers <zaf-sfx@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Self-extracting archives: zaf-pack and the zaf-sfx extraction program")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
# The stub carries its C++ runtime; the tool links the system's.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
include(CPack)
