#!/usr/bin/env bash
# Builds the Debian package from its own Release tree (default build/package): Debian's hardening
# flags (dpkg-buildflags, as any Debian package is built with, minus -g: the package ships no
# debug symbols), no tests, no tools. Prints the package's path.
# Usage: build-package-linux.sh [folder]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build/package}"

export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
export DEB_CFLAGS_MAINT_STRIP="-g -O2" DEB_CXXFLAGS_MAINT_STRIP="-g -O2"
# JUCE's own sources use __DATE__ and __TIME__; the warning would only add noise.
export DEB_CPPFLAGS_MAINT_STRIP="-Wdate-time"

cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

bash scripts/build-linux.sh "$dir" -DCMAKE_BUILD_TYPE=Release \
    -DZEVRA_BUILD_TESTS=OFF -DZEVRA_BUILD_TOOLS=OFF -DZEVRA_BUILD_PACKAGE=ON \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags"
