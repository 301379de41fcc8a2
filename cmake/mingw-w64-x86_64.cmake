# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread model: the win32 model
# has no std::mutex or std::thread). Everything links statically, so the programs need no MinGW
# runtime DLLs next to them, under Wine or on a real Windows machine.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 -DZEVRA_MINGW_PREFIX=<cache> ...

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEVRA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${ZEVRA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEVRA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${ZEVRA_MINGW_TRIPLE}-windres)
set(CMAKE_AR           ${ZEVRA_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${ZEVRA_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Search headers and libraries only in the MinGW root (and the image-library cache); programs
# such as juceaide come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ZEVRA_MINGW_TRIPLE})
if(ZEVRA_MINGW_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${ZEVRA_MINGW_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Passed on to try_compile projects and the image-library builds.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEVRA_MINGW_PREFIX)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# ctest starts the Windows programs through Wine, in the prefix scripts/run-windows-tests.sh
# prepares and with a time limit; the same emulator lists the tests for gtest_discover_tests.
get_filename_component(ZEVRA_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${ZEVRA_SOURCE_ROOT}/scripts/wine-exec.sh")
