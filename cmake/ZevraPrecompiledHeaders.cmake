# The JUCE module headers are most of what every one of our files compiles: parsed once per
# target as a precompiled header instead of once per file, they take a large share off every
# build tree (CI builds four). The services' header set stops at juce_graphics (the product
# record uses juce::Image); juce_gui_basics joins only for the UI and its tests, so a service
# still cannot use a component without including UI headers itself.
#
# ccache caches these compiles too: it needs -fpch-preprocess (GCC) and the sloppiness
# "pch_defines,time_macros" that scripts/build-linux.sh and scripts/build-windows.sh set.
# -DZEVRA_PRECOMPILED_HEADERS=OFF turns them off.

option(ZEVRA_PRECOMPILED_HEADERS "Precompile the JUCE (and GoogleTest) headers per target" ON)

# zevra_precompile_headers(<target> [GUI] [TESTS])
function(zevra_precompile_headers target)
    cmake_parse_arguments(arg "GUI;TESTS" "" "" ${ARGN})

    if(NOT ZEVRA_PRECOMPILED_HEADERS)
        return()
    endif()

    set(headers
        <juce_core/juce_core.h>
        <juce_events/juce_events.h>
        <juce_graphics/juce_graphics.h>
        <juce_cryptography/juce_cryptography.h>)

    if(arg_GUI)
        list(APPEND headers <juce_gui_basics/juce_gui_basics.h>)
    endif()

    if(arg_TESTS)
        list(APPEND headers <gtest/gtest.h>)
    endif()

    target_precompile_headers(${target} PRIVATE ${headers})

    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
    endif()
endfunction()
