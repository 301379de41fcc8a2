# Install tests of the packages (included by tests/CMakeLists.txt, in its directory scope).
# Under Wine the setup test and the window smoke test both look for the "ZEVRA Hub" window on the
# suite's X server by title: hence a lock. On Linux the package test finds its hub by process id,
# but its window would take the keyboard focus from the UI tests on the same server.

if(WIN32)
    if(NOT ZEVRA_BUILD_PACKAGE)
        return()
    endif()
    # The setup program is made in this same build (packaging/windows).
    add_test(NAME packaging.windows_setup
             COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows_setup_test.sh"
                     "${ZEVRA_SETUP_FILE}" "$<TARGET_FILE:ZevraHubApp>" "${PROJECT_VERSION}")
    set_tests_properties(packaging.windows_setup PROPERTIES TIMEOUT 300 RESOURCE_LOCK zevra_wine_hub_window)
    set_property(TEST app.wine_window_smoke APPEND PROPERTY RESOURCE_LOCK zevra_wine_hub_window)
else()
    # The Debian package comes from its own Release tree (make package-deb, which make test runs
    # first); without it the test skips, unless ZEVRA_REQUIRE_PACKAGES=1.
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE zevra_deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(ZEVRA_DEB_PACKAGE "${PROJECT_SOURCE_DIR}/build/package/packaging/linux/zevra-hub_${PROJECT_VERSION}_${zevra_deb_arch}.deb"
        CACHE FILEPATH "The Debian package the install test checks")
    add_test(NAME packaging.deb_package
             COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/packaging/deb_package_test.sh"
                     "${ZEVRA_DEB_PACKAGE}" "${PROJECT_VERSION}")
    set_tests_properties(packaging.deb_package PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RESOURCE_LOCK zevra_display)
endif()
