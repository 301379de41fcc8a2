#!/usr/bin/env bash
# Configures and builds the Windows (MinGW-w64) build folder: the JUCE library, the core and UI
# libraries, the tests, the tools and "ZEVRA Hub.exe".
# Usage: build-windows.sh [folder] [cmake options...]   (default folder: build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-env.sh
source scripts/build-phases.sh

dir="${1:-build/windows}"; shift || true

if [ ! -f "$ZEVRA_MINGW_PREFIX/.complete" ]; then
    echo "The MinGW image libraries are not built yet: run scripts/setup-windows.sh (or make setup-windows)" >&2
    exit 1
fi

export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

if [ ! -f "$dir/build.ninja" ]; then
    # Release: a Debug build of the JUCE modules with MinGW gives very large objects and slow links.
    cmake -S . -B "$dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
        -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
        -DZEVRA_MINGW_PREFIX="$ZEVRA_MINGW_PREFIX" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
        "$@"
fi
announce_juce_build "$dir"
cmake --build "$dir" -j "${ZEVRA_JOBS:-$(nproc)}"
