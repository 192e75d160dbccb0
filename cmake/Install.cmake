# What `cmake --install <build> --prefix DIR` puts in place, and what the Debian
# package holds (cmake/Package.cmake): the program and the command-line
# programs (kestrum-convert, kestrum-info, kestrum-find) in DIR/bin; under DIR/share the
# desktop entry, the icons, the file types of patches and patch lists, the
# AppStream metainfo, the manual pages, the bash completions, and the
# copyright and changelog in doc/kestrum. Kestrum finds its settings on its
# own, beside the program or in the user's configuration folder.

include(GNUInstallDirs)

# Who answers for Kestrum, and its AppStream id (reverse DNS of where it is to
# be published). Until the project has a public home the address lies under
# the reserved .invalid domain, and no URL is given.
set(KESTRUM_APPSTREAM_ID "io.github.kestrum.Kestrum"
    CACHE STRING "The AppStream component id, reverse DNS of where Kestrum is published")
set(KESTRUM_PACKAGE_MAINTAINER "Kestrum developers <developers@kestrum.invalid>"
    CACHE STRING "The Maintainer of the Debian package")

# The date of this release, for the metainfo and the manual pages: the day of
# the build, or SOURCE_DATE_EPOCH's for a reproducible one.
string(TIMESTAMP KESTRUM_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KESTRUM_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

# The file types, and the icon names that the icon theme gives them.
set(KESTRUM_ICON_NAME kestrum)
set(KESTRUM_PATCH_MIME_TYPE application/x-nord-modular-patch)
set(KESTRUM_LIST_MIME_TYPE application/x-nord-modular-patch-list)
string(REPLACE "/" "-" patch_icon_name ${KESTRUM_PATCH_MIME_TYPE})
string(REPLACE "/" "-" list_icon_name ${KESTRUM_LIST_MIME_TYPE})

set(generated ${CMAKE_BINARY_DIR}/share)

# ---------------------------------------------------------------- icons

# The icons are drawn at build time by a small program of ours, from the same
# shapes as the About box's logo: each at every size and as a scalable picture.
add_executable(kestrum-icons ${PROJECT_SOURCE_DIR}/resources/logo/GenerateIcons.cpp)
target_link_libraries(kestrum-icons PRIVATE Qt6::Gui Qt6::Svg)
set_target_properties(kestrum-icons PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(KESTRUM_ICON_SIZES 16 24 32 48 64 128 256)
set(KESTRUM_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
# Each icon's name and its context in the theme.
set(icons "${KESTRUM_ICON_NAME}:apps" "${patch_icon_name}:mimetypes" "${list_icon_name}:mimetypes")
set(icon_files ${KESTRUM_ICON_DIR}/logo.png)
foreach(icon ${icons})
    string(REPLACE ":" ";" icon ${icon})
    list(GET icon 0 name)
    list(GET icon 1 context)
    foreach(size ${KESTRUM_ICON_SIZES})
        list(APPEND icon_files ${KESTRUM_ICON_DIR}/${name}-${size}.png)
        install(FILES ${KESTRUM_ICON_DIR}/${name}-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/${context}
                RENAME ${name}.png)
    endforeach()
    list(APPEND icon_files ${KESTRUM_ICON_DIR}/${name}.svg)
    install(FILES ${KESTRUM_ICON_DIR}/${name}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/${context})
endforeach()
list(JOIN KESTRUM_ICON_SIZES "," icon_size_list)
add_custom_command(
    OUTPUT ${icon_files}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:kestrum-icons> ${KESTRUM_ICON_DIR} ${icon_size_list}
            ${KESTRUM_ICON_NAME} ${patch_icon_name} ${list_icon_name}
    DEPENDS kestrum-icons ${PROJECT_SOURCE_DIR}/resources/logo/KestrumArt.h
    COMMENT "Drawing the Kestrum icons"
    VERBATIM)
add_custom_target(kestrum_icons ALL DEPENDS ${icon_files})

# ---------------------------------------------------------------- programs

# No RUNPATH (see CMakeLists.txt); `cmake --install --strip` installs the
# programs stripped, as the package does.
install(TARGETS Kestrum kestrum-convert kestrum-info kestrum-find
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# ---------------------------------------------------------------- desktop

# The entry starts the program by its name, found on the PATH, as every
# desktop's launcher (and xdg-open's generic one) can read it.
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/kestrum.desktop.in
               ${generated}/applications/${KESTRUM_DESKTOP_ENTRY_NAME}.desktop @ONLY)
install(FILES ${generated}/applications/${KESTRUM_DESKTOP_ENTRY_NAME}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(${PROJECT_SOURCE_DIR}/resources/mime/kestrum.xml.in ${generated}/mime/kestrum.xml @ONLY)
install(FILES ${generated}/mime/kestrum.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

configure_file(${PROJECT_SOURCE_DIR}/resources/metainfo/kestrum.metainfo.xml.in
               ${generated}/metainfo/${KESTRUM_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/metainfo/${KESTRUM_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# ---------------------------------------------------------------- manuals

# One line per page: resources/man/<page>.in, installed compressed into the
# section its name ends in.
set(KESTRUM_MAN_PAGES
    Kestrum.1
    kestrum-convert.1
    kestrum-info.1
    kestrum-find.1)
set(KESTRUM_BASH_COMPLETIONS
    kestrum-convert
    kestrum-info
    kestrum-find)

find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed_pages)
foreach(page ${KESTRUM_MAN_PAGES})
    configure_file(${PROJECT_SOURCE_DIR}/resources/man/${page}.in ${generated}/man/${page} @ONLY)
    add_custom_command(
        OUTPUT ${generated}/man/${page}.gz
        COMMAND ${GZIP_PROGRAM} -9 -n -c ${page} > ${page}.gz
        DEPENDS ${generated}/man/${page}
        WORKING_DIRECTORY ${generated}/man
        VERBATIM)
    list(APPEND compressed_pages ${generated}/man/${page}.gz)
    string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
    install(FILES ${generated}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(kestrum_manuals ALL DEPENDS ${compressed_pages})

foreach(program ${KESTRUM_BASH_COMPLETIONS})
    install(FILES ${PROJECT_SOURCE_DIR}/resources/completion/${program}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

# ---------------------------------------------------------------- licence

# In the package's own folder of documents, named as Debian names them: the
# copyright in the machine-readable form, and the changelog, compressed. The
# package is made from Kestrum's own tree and its version has no Debian
# revision: a native package, whose changelog is changelog.gz (lintian wants
# that name; changelog.Debian.gz belongs to a package of someone else's work).
set(KESTRUM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kestrum)
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${generated}/doc/changelog @ONLY)
add_custom_command(
    OUTPUT ${generated}/doc/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -c changelog > changelog.gz
    DEPENDS ${generated}/doc/changelog
    WORKING_DIRECTORY ${generated}/doc
    VERBATIM)
add_custom_target(kestrum_changelog ALL DEPENDS ${generated}/doc/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright ${generated}/doc/changelog.gz
        DESTINATION ${KESTRUM_DOC_DIR})

# Last: the caches that list what was installed above.
install(CODE "
    set(KESTRUM_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/UpdateDesktopCaches.cmake\")
")
