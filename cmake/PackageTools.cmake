# Read by cpack before it builds a package (CPACK_PROJECT_CONFIG_FILE): the
# Debian package's Depends come from dpkg-shlibdeps, which CPack runs only
# when it finds both it and `file`; without them it would write a package that
# installs without the libraries it needs.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    foreach(tool dpkg-shlibdeps file)
        find_program(kestrum_tool_${tool} ${tool})
        if(NOT kestrum_tool_${tool})
            message(FATAL_ERROR "cpack -G DEB needs ${tool} to find the package's "
                                "dependencies: sudo apt-get install dpkg-dev file")
        endif()
    endforeach()
endif()
