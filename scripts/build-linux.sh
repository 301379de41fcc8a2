#!/usr/bin/env bash
# Configures and builds one Linux build folder. Usage: build-linux.sh <folder> <cmake options...>
# ZEVRA_BUILD_TARGET builds one target instead of everything.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-phases.sh

dir="$1"; shift
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@"
fi
announce_juce_build "$dir"
cmake --build "$dir" -j "${ZEVRA_JOBS:-$(nproc)}" ${ZEVRA_BUILD_TARGET:+--target "$ZEVRA_BUILD_TARGET"}
