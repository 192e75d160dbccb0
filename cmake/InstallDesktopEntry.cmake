# Runs at install time (from cmake/Install.cmake): writes the desktop entry with
# the full path of the installed program under the install prefix.

function(_kestrum_absolute out dir)
    if(IS_ABSOLUTE "${dir}")
        set(${out} "${dir}" PARENT_SCOPE)
    else()
        set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
endfunction()

# A path as one argument of the entry's Exec key: quoted, with the characters
# that quoting does not protect escaped, "%" doubled, and then every backslash
# doubled again as the entry's string values require.
function(_kestrum_exec_argument out path)
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${path}")
    string(REPLACE "%" "%%" quoted "${quoted}")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    set(${out} "\"${quoted}\"" PARENT_SCOPE)
endfunction()

_kestrum_absolute(bindir "${KESTRUM_BINDIR}")
_kestrum_absolute(datadir "${KESTRUM_DATADIR}")
_kestrum_exec_argument(KESTRUM_DESKTOP_EXEC "${bindir}/Kestrum")

set(entry "$ENV{DESTDIR}${datadir}/applications/${KESTRUM_DESKTOP_ENTRY_NAME}.desktop")
configure_file("${KESTRUM_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
message(STATUS "Installing: ${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
