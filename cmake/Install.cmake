# What `cmake --install <build> --prefix DIR` puts in place: the program and the
# command-line converter in DIR/bin, a desktop entry and the icons under
# DIR/share. Kestrum keeps its settings file beside its executable, so DIR must
# be a folder the user can write to (~/.local, for instance).

include(GNUInstallDirs)

# The icons are drawn at build time by a small program of ours, from the same
# shapes as the About box's logo.
add_executable(kestrum-icons ${PROJECT_SOURCE_DIR}/resources/logo/GenerateIcons.cpp)
target_link_libraries(kestrum-icons PRIVATE Qt6::Gui)
set_target_properties(kestrum-icons PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(KESTRUM_ICON_SIZES 16 24 32 48 64 128 256)
set(KESTRUM_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(icon_files ${KESTRUM_ICON_DIR}/logo.png)
foreach(size ${KESTRUM_ICON_SIZES})
    list(APPEND icon_files ${KESTRUM_ICON_DIR}/kestrum-${size}.png)
endforeach()
add_custom_command(
    OUTPUT ${icon_files}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:kestrum-icons> ${KESTRUM_ICON_DIR}
    DEPENDS kestrum-icons ${PROJECT_SOURCE_DIR}/resources/logo/KestrumArt.h
    COMMENT "Drawing the Kestrum icons"
    VERBATIM)
add_custom_target(kestrum_icons ALL DEPENDS ${icon_files})

foreach(program Kestrum kestrum-convert)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

foreach(size ${KESTRUM_ICON_SIZES})
    install(FILES ${KESTRUM_ICON_DIR}/kestrum-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME kestrum.png)
endforeach()

# The desktop entry names the installed program and icon by their full paths,
# which are known only once the prefix is (it may be given to --install).
install(CODE "
    set(KESTRUM_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/resources/desktop/kestrum.desktop.in\")
    set(KESTRUM_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(KESTRUM_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake\")
")
