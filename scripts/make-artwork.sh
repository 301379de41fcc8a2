#!/usr/bin/env bash
# Redraws the embedded pictures in resources/images. Run from anywhere; paths are repo-relative.
set -euo pipefail

# __DATE__/__TIME__ in JUCE sources would otherwise defeat ccache on every rebuild.
export CCACHE_SLOPPINESS=pch_defines,time_macros

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

build_dir="build/artwork"

if [[ ! -f "$build_dir/build.ninja" ]]; then
    cmake -S . -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DZEVRA_BUILD_TESTS=OFF \
        -DZEVRA_BUILD_TOOLS=OFF \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

# Only the drawing program: the machine is shared and the full app is not needed here.
cmake --build "$build_dir" --target zevra-artwork -j2

mkdir -p resources/images
"$build_dir/resources/zevra-artwork" resources/images
