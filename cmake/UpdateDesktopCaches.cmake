# Runs at the end of `cmake --install` (from cmake/Install.cmake): renews the
# desktop's caches under the prefix, so that the file types, the menu entry's
# file associations and the icons are known at once. Skipped when installing
# into a staging folder (DESTDIR), as for a package: there the package
# manager's triggers renew the system's caches.

if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
endif()

set(datadir "${KESTRUM_DATADIR}")
if(NOT IS_ABSOLUTE "${datadir}")
    set(datadir "${CMAKE_INSTALL_PREFIX}/${datadir}")
endif()

function(_kestrum_renew program)
    find_program(tool ${program})
    if(tool)
        execute_process(COMMAND "${tool}" ${ARGN} RESULT_VARIABLE result OUTPUT_QUIET)
        if(NOT result EQUAL 0)
            message(WARNING "${program} ${ARGN} failed: ${result}")
        endif()
    endif()
    unset(tool CACHE)
endfunction()

_kestrum_renew(update-mime-database "${datadir}/mime")
_kestrum_renew(update-desktop-database "${datadir}/applications")
# A theme without a cache is read folder by folder; a cache that exists must be renewed.
if(EXISTS "${datadir}/icons/hicolor/icon-theme.cache")
    _kestrum_renew(gtk-update-icon-cache --force --ignore-theme-index "${datadir}/icons/hicolor")
endif()
