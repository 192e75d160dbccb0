# The Debian package: `cpack -G DEB` in the build folder makes
# kestrum_<version>_<architecture>.deb from what cmake/Install.cmake installs,
# under /usr. Its dependencies are those of the libraries the programs link,
# as dpkg-shlibdeps finds them (the Qt 6 libraries, libsqlite3, the C and C++
# runtimes);
# the desktop's caches of menu entries, icons and file types are renewed by the
# triggers of the packages that own them, so the package needs no scripts.

set(CPACK_PACKAGE_NAME kestrum)
set(CPACK_PACKAGE_VENDOR "Kestrum developers")
set(CPACK_PACKAGE_CONTACT "${KESTRUM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "browse and convert Nord Modular patch archives")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrum is a desktop utility for owners of the Nord Modular synthesizer. It
browses archives of patch files (.pch), shows each patch's version, rewrites
older patches in place into the 2.10 form that the later editors read, writes
patch lists and hands a patch to the Nord Modular editor, also one that runs
under Wine.

The command-line converter kestrum-convert applies the same rules to whole
folders, for scripts and very large archives; kestrum-info lists what each
patch of an archive holds (version, voices, modules, cables, notes), as a
table or as JSON lines, for searching it with grep, awk or jq; kestrum-find
keeps an index of the whole archive to search it by words, module types,
version and voices, and finds the patches that sound the same.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Without dpkg-shlibdeps (dpkg-dev) or file, CPack writes a package with an
# empty Depends and says so only in passing; this makes it fail instead.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageTools.cmake)

include(CPack)
