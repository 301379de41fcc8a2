# Per-OS source selection: a folder's "*_win.cpp" files build only for Windows and its
# "*_linux.cpp" files only for Linux; everything else builds everywhere.

function(zevra_collect_sources out_var)
    set(collected)
    foreach(dir IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
        list(APPEND collected ${found})
    endforeach()
    if(WIN32)
        list(FILTER collected EXCLUDE REGEX "_linux\\.cpp$")
    else()
        list(FILTER collected EXCLUDE REGEX "_win\\.cpp$")
    endif()
    set(${out_var} ${collected} PARENT_SCOPE)
endfunction()

if(WIN32)
    set(ZEVRA_SYSTEM_LIBS bcrypt advapi32 version crypt32 shlwapi shell32 ole32)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
    # The framework opens libX11 at run time; the hub's own X seams (HubRepaintPump,
    # HubWindowHints) work on the framework's connection through Xlib, so the hub links the same
    # library.
    pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
    find_package(OpenSSL REQUIRED COMPONENTS Crypto)
    # Downloads talk to libcurl directly (HubHttpGet): the framework's reader copies every block
    # twice more.
    pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
    # HubTypefaces finds the framework's font files through fontconfig and reads them with FreeType.
    pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
    pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
    set(ZEVRA_SYSTEM_LIBS PkgConfig::LIBSECRET PkgConfig::X11 OpenSSL::Crypto PkgConfig::CURL
        PkgConfig::FONTCONFIG PkgConfig::FREETYPE)
endif()

# zevra_add_windows_resources(<target> RC <script.rc> ICON_PNG <picture.png> ICON_NAME <name.ico>)
# Gives a Windows executable its one resource script. The icon file the script names is made by
# the build from the PNG (JUCE's juceaide, the same converter juce_add_gui_app uses), so new
# artwork needs no manual step; the script finds it through the resource compiler's include path.
# Any resource script JUCE generated for the target is dropped: it would add a second version
# record and second icons.
function(zevra_add_windows_resources target)
    cmake_parse_arguments(arg "" "RC;ICON_PNG;ICON_NAME" "" ${ARGN})
    if(NOT arg_RC OR NOT EXISTS "${arg_RC}")
        message(FATAL_ERROR "${target}: resource script '${arg_RC}' not found")
    endif()

    set(icon_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_windows_resources")
    set(icon_file "${icon_dir}/${arg_ICON_NAME}")
    add_custom_command(OUTPUT "${icon_file}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${icon_dir}"
        COMMAND juce::juceaide winicon "${icon_file}" "${arg_ICON_PNG}"
        DEPENDS "${arg_ICON_PNG}"
        COMMENT "Making ${arg_ICON_NAME} from ${arg_ICON_PNG}"
        VERBATIM)

    get_target_property(sources ${target} SOURCES)
    list(FILTER sources EXCLUDE REGEX "\\.rc$")
    set_target_properties(${target} PROPERTIES SOURCES "${sources}")

    target_sources(${target} PRIVATE "${arg_RC}" "${icon_file}")
    set_source_files_properties("${arg_RC}" PROPERTIES OBJECT_DEPENDS "${icon_file}")
    target_include_directories(${target} PRIVATE "$<$<COMPILE_LANGUAGE:RC>:${icon_dir}>")
endfunction()

# Every "*_win.cpp" of the project must be part of the Windows build: a file no target compiles
# would let Windows code rot unnoticed. Call at the end of the top-level CMakeLists.txt.
function(zevra_check_windows_sources)
    if(NOT WIN32)
        return()
    endif()

    # Folders switched off for this build (ZEVRA_BUILD_TESTS/TOOLS/BENCH) are not checked.
    set(patterns "${PROJECT_SOURCE_DIR}/src/*_win.cpp" "${PROJECT_SOURCE_DIR}/resources/*_win.cpp")
    if(ZEVRA_BUILD_TESTS)
        list(APPEND patterns "${PROJECT_SOURCE_DIR}/tests/*_win.cpp")
    endif()
    if(ZEVRA_BUILD_TOOLS)
        list(APPEND patterns "${PROJECT_SOURCE_DIR}/tools/*_win.cpp")
    endif()
    if(ZEVRA_BUILD_BENCH)
        list(APPEND patterns "${PROJECT_SOURCE_DIR}/bench/*_win.cpp")
    endif()
    file(GLOB_RECURSE all_win_sources CONFIGURE_DEPENDS ${patterns})

    set(compiled)
    set(pending_dirs "${PROJECT_SOURCE_DIR}")
    while(pending_dirs)
        list(POP_FRONT pending_dirs dir)
        get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "INTERFACE_LIBRARY")
                continue()
            endif()
            get_target_property(target_dir ${target} SOURCE_DIR)
            get_target_property(sources ${target} SOURCES)
            foreach(source IN LISTS sources)
                if(source MATCHES "_win\\.cpp$")
                    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${target_dir}")
                    list(APPEND compiled "${source}")
                endif()
            endforeach()
        endforeach()
        get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
        list(APPEND pending_dirs ${subdirs})
    endwhile()

    set(orphans)
    foreach(source IN LISTS all_win_sources)
        if(NOT source IN_LIST compiled)
            file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
            list(APPEND orphans "${relative}")
        endif()
    endforeach()

    if(orphans)
        list(JOIN orphans "\n  " orphan_text)
        message(FATAL_ERROR "These Windows sources are compiled by no target of the Windows build:\n  ${orphan_text}\n"
            "Add their folder to a zevra_collect_sources call (or build the target they belong to).")
    endif()
endfunction()
