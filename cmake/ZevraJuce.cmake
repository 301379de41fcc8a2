# One static library holding every JUCE module the hub uses. The app, the tests and the tools
# all link this one copy; the compile definitions are re-exported so every target sees the same
# class layouts (JUCE's debug-only members depend on them).

add_library(zevra_juce STATIC)

target_link_libraries(zevra_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(zevra_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STANDALONE_APPLICATION=1
        JUCE_USE_XRANDR=1
        JUCE_USE_XINERAMA=1
        # ThreadSanitizer cannot follow memory that shmat() maps where a finished thread's stack
        # was: it reports the window's shared image as a race with that thread. Its build draws
        # through plain XPutImage.
        JUCE_USE_XSHM=$<IF:$<BOOL:${ZEVRA_SANITIZE_THREAD}>,0,1>
        JUCE_USE_XRENDER=0
        JUCE_USE_XCURSOR=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

target_include_directories(zevra_juce INTERFACE
    $<TARGET_PROPERTY:zevra_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(zevra_juce INTERFACE
    $<TARGET_PROPERTY:zevra_juce,COMPILE_DEFINITIONS>)

set_target_properties(zevra_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# In the Linux trees that build the tests (Debug, the sanitizer suites) a failed jassert reaches
# the current juce::Logger, where the test programs count it as a failed test
# (tests/support/JuceAssertionFailures.h) and the hub built there writes it to its log. Only the
# file that defines juce::logAssertion needs to know; every other file keeps its flags (and its
# compiler cache entries). The Windows tree is a Release build: there the flag would switch on
# the assertions of that one file alone (all of juce_core), so it is left out.
if(ZEVRA_BUILD_TESTS AND NOT WIN32)
    get_target_property(core_module_sources juce::juce_core INTERFACE_SOURCES)
    list(FILTER core_module_sources INCLUDE REGEX "juce_core\\.cpp$")
    set_property(SOURCE ${core_module_sources} APPEND PROPERTY COMPILE_DEFINITIONS JUCE_LOG_ASSERTIONS=1)
endif()

# Debian's JUCE brings no zlib, libpng or libjpeg of its own.
target_compile_definitions(zevra_juce PUBLIC
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0)

if(NOT WIN32)
    find_package(ZLIB REQUIRED)
    target_link_libraries(zevra_juce PUBLIC
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        ZLIB::ZLIB)
else()
    # MinGW: zlib from Debian's libz-mingw-w64-dev, libpng and libjpeg-turbo from the per-machine
    # cache that scripts/setup-windows.sh builds (ZEVRA_MINGW_PREFIX). Static archives only, so
    # the programs need no DLLs beside them.
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
    find_package(ZLIB REQUIRED)
    find_library(ZEVRA_PNG_LIBRARY NAMES png16 png REQUIRED)
    find_library(ZEVRA_JPEG_LIBRARY NAMES jpeg REQUIRED)
    find_path(ZEVRA_IMAGE_INCLUDE_DIR NAMES png.h jpeglib.h jpegint.h REQUIRED)
    if(NOT EXISTS "${ZEVRA_IMAGE_INCLUDE_DIR}/jpegint.h")
        message(FATAL_ERROR "jpegint.h is missing from ${ZEVRA_IMAGE_INCLUDE_DIR}: rerun scripts/setup-windows.sh")
    endif()

    # The shim folder comes first: its jpeglib.h declares libjpeg's Windows "boolean" inside the
    # namespace JUCE wraps the include in, then includes the real header.
    target_include_directories(zevra_juce PRIVATE
        "${CMAKE_CURRENT_LIST_DIR}/mingw-shim"
        "${ZEVRA_IMAGE_INCLUDE_DIR}")
    target_link_libraries(zevra_juce PUBLIC "${ZEVRA_PNG_LIBRARY}" "${ZEVRA_JPEG_LIBRARY}" ZLIB::ZLIB)
endif()

# The module sources are Debian's JUCE, not ours: their warnings (a deprecated curl call in
# juce_curl_Network.cpp, among others) are not for us to fix, so they are silenced for these
# sources only; our own code keeps every warning, JUCE's headers included.
foreach(module core events data_structures graphics gui_basics gui_extra cryptography)
    get_target_property(module_sources juce::juce_${module} INTERFACE_SOURCES)
    set_source_files_properties(${module_sources} PROPERTIES COMPILE_OPTIONS -w)
endforeach()

# The sanitizer trees (make test) compile with line tables only (-g1): a sanitizer's stack trace
# needs file and line, nothing more, and without the full description of every JUCE type in
# every object each file compiles in about two thirds of the time and every test program links
# quicker. JUCE's recommended flags would put "-g" last, so the Debug flags are set here.
# -DZEVRA_FULL_DEBUG_INFO=ON keeps full debug information (local variables in a debugger).
option(ZEVRA_FULL_DEBUG_INFO "Full debug information in the sanitizer trees" OFF)
if((ZEVRA_SANITIZE OR ZEVRA_SANITIZE_THREAD) AND NOT ZEVRA_FULL_DEBUG_INFO
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set_property(TARGET juce_recommended_config_flags PROPERTY INTERFACE_COMPILE_OPTIONS
                 "$<$<CONFIG:Debug>:-g1;-O0>" "$<$<CONFIG:Release>:-O3>")
endif()
