#!/usr/bin/env bash
# Prepares this machine for the Windows build: the MinGW-w64 cross compilers, Wine, and the two
# image libraries Debian does not ship for MinGW (libpng, libjpeg-turbo), built once per machine
# from Debian's own source packages into a cache folder. Quick when everything is already there.
#
# Prints nothing but progress; the cache folder is chosen by scripts/windows-env.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-env.sh

bash scripts/setup-linux.sh

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

# Other people on this machine may be running apt right now: wait for its locks instead of failing.
apt_retry() {
    local attempt
    for attempt in $(seq 1 20); do
        if DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=120 "$@"; then
            return 0
        fi
        echo "apt-get $1 failed (attempt $attempt), probably a lock held by someone else; retrying in 15 s" >&2
        sleep 15
    done
    echo "apt-get $* kept failing" >&2
    return 1
}

packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-tools mingw-w64-x86-64-dev libz-mingw-w64-dev
    wine wine64 googletest nsis
    dpkg-dev xvfb xauth xdotool x11-utils imagemagick
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

updated=0
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt_retry update -qq
    updated=1
    apt_retry install -y -qq --no-install-recommends "${missing[@]}"
fi

source scripts/windows-env.sh    # again: the cache key names the compiler installed just now

# ---------------------------------------------------------------------------------------------
# libpng and libjpeg-turbo for MinGW, from the same Debian sources the Linux build links against.

if [ -f "$ZEVRA_MINGW_PREFIX/.complete" ]; then
    exit 0
fi

mkdir -p "$ZEVRA_MINGW_CACHE"
exec 9>"$ZEVRA_MINGW_CACHE/.lock"
flock 9    # another checkout on this machine may be building the same cache right now

if [ -f "$ZEVRA_MINGW_PREFIX/.complete" ]; then
    exit 0
fi

# apt-get source needs deb-src entries. Add them beside the existing binary entries once, with the
# same mirrors, suites and keys, so the sources match the binaries installed here.
has_deb_src() {
    grep -rqsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! has_deb_src; then
    src_list=/etc/apt/sources.list.d/zevra-deb-src.sources
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -E 's/^Types:.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
        grep -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list | sed -E 's/^([[:space:]]*)deb[[:space:]]/\1deb-src /' \
            | $SUDO tee /etc/apt/sources.list.d/zevra-deb-src.list >/dev/null
    else
        echo "No apt sources found to derive deb-src entries from" >&2
        exit 1
    fi
    updated=0
fi
if [ "$updated" -eq 0 ]; then
    apt_retry update -qq
fi

work="$(mktemp -d "$ZEVRA_MINGW_CACHE/.work-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Quiet when it works, the whole log when it does not.
logged() {
    local log="$work/step.log"
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        echo "Failed: $*" >&2
        exit 1
    fi
}
prefix_tmp="$work/prefix"
mkdir -p "$prefix_tmp"

toolchain_args=(
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix_tmp"
    -DCMAKE_PREFIX_PATH="$prefix_tmp"
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
    -Wno-dev
)

# The newest source version may be missing on the mirror (security uploads often are); any
# version of the same release builds the same library interface, so older ones are tried next.
fetch_source() {
    local package="$1" version attempt=0
    for version in $(apt-cache showsrc "$package" | awk '/^Version:/ {print $2}' | sort -Vru); do
        attempt=$((attempt + 1))
        local dir="$work/fetch-$package-$attempt"
        mkdir -p "$dir"
        if (cd "$dir" && apt-get source -qq --download-only "$package=$version" >/dev/null 2>"$dir.log"); then
            # apt has checked the files against the signed index; dpkg-source only lacks the
            # uploaders' keys to check the .dsc signature again, which it reports as a warning.
            (cd "$dir" && dpkg-source -x ./*.dsc >/dev/null 2>>"$dir.log" \
                && find . -mindepth 1 -maxdepth 1 -type d -exec mv {} "$work/" \;) \
                || { cat "$dir.log" >&2; return 1; }
            echo "  $package $version"
            return 0
        fi
        echo "  $package $version: not available here ($(grep -m1 '^E:' "$dir.log" || echo 'no details'))"
    done
    return 1
}

chmod 755 "$work"    # apt's download user must be able to write there
echo "Fetching Debian's libpng1.6 and libjpeg-turbo sources"
fetch_source libjpeg-turbo || { echo "Could not fetch the libjpeg-turbo source package" >&2; exit 1; }
fetch_source libpng1.6 || { echo "Could not fetch the libpng1.6 source package" >&2; exit 1; }

png_src="$(find "$work" -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)"
jpeg_src="$(find "$work" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)"
[ -n "$png_src" ] && [ -n "$jpeg_src" ] || { echo "The source packages did not unpack as expected" >&2; exit 1; }

echo "Building libjpeg-turbo for MinGW (about a minute on 2 cores, once per machine)…"
# The library keeps Windows' own "boolean" (unsigned char, from its win/jconfig.h); the JUCE build
# declares the same type where it includes jpeglib.h (cmake/mingw-shim/jpeglib.h).
logged cmake -S "$jpeg_src" -B "$work/build-jpeg" "${toolchain_args[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
logged cmake --build "$work/build-jpeg" -j "${ZEVRA_JOBS:-2}"
logged cmake --install "$work/build-jpeg"
# JUCE defines JPEG_INTERNALS and therefore needs the internal header too.
cp "$jpeg_src/jpegint.h" "$prefix_tmp/include/"

echo "Building libpng for MinGW (under a minute, once per machine)…"
logged cmake -S "$png_src" -B "$work/build-png" "${toolchain_args[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
logged cmake --build "$work/build-png" -j "${ZEVRA_JOBS:-2}"
logged cmake --install "$work/build-png"

basename "$png_src" >"$prefix_tmp/SOURCES"
basename "$jpeg_src" >>"$prefix_tmp/SOURCES"
touch "$prefix_tmp/.complete"
rm -rf "$ZEVRA_MINGW_PREFIX"
mv "$prefix_tmp" "$ZEVRA_MINGW_PREFIX"
echo "MinGW libraries ready in $ZEVRA_MINGW_PREFIX"
