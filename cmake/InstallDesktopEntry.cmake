# Runs at install time (from cmake/Install.cmake): writes the desktop entry with
# the full paths of the installed program and icon under the install prefix.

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

# A plain string value: backslashes doubled, line breaks escaped.
function(_kestrum_string_value out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

_kestrum_absolute(bindir "${KESTRUM_BINDIR}")
_kestrum_absolute(datadir "${KESTRUM_DATADIR}")
_kestrum_exec_argument(KESTRUM_DESKTOP_EXEC "${bindir}/Kestrum")
_kestrum_string_value(KESTRUM_DESKTOP_ICON "${datadir}/icons/hicolor/256x256/apps/kestrum.png")

set(entry "$ENV{DESTDIR}${datadir}/applications/kestrum.desktop")
configure_file("${KESTRUM_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
message(STATUS "Installing: ${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
