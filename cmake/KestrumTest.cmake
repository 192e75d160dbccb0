# kestrum_add_test(NAME name SOURCES ... LIBS ... [GUI])
# Builds one test executable and registers it with ctest. Every test runs on
# Qt's offscreen platform with a home folder of its own, which holds its
# settings folder too. Fixtures come from
# tests/data; a real patch archive only from KESTRUM_PATCH_ARCHIVE, which ctest
# passes on from the environment it runs in.
set(KESTRUM_TEST_DATA_DIR ${PROJECT_SOURCE_DIR}/tests/data)

function(kestrum_add_test)
    cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    if(T_GUI)
        target_link_libraries(${T_NAME} PRIVATE Qt6::Test Qt6::Widgets)
    else()
        target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
    endif()
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_definitions(${T_NAME} PRIVATE
        KESTRUM_TEST_DATA_DIR="${KESTRUM_TEST_DATA_DIR}"
        KESTRUM_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    set(home ${CMAKE_BINARY_DIR}/test-home/${T_NAME})
    file(MAKE_DIRECTORY ${home})
    # Qt wants a private runtime folder. The cache (the archive index) is the test's own too.
    file(CHMOD ${home} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_RUNTIME_DIR=${home};XDG_CONFIG_HOME=${home}/.config;XDG_CACHE_HOME=${home}/.cache;KESTRUM_TEST_DATA_DIR=${KESTRUM_TEST_DATA_DIR}")
endfunction()
