# Sourced by the build scripts: one line before each long, otherwise silent phase, so a newcomer can
# tell progress from a hang.

# Builds the JUCE framework of a configured build folder on its own, first saying what it is and
# how long it takes, when the folder does not have it yet (ninja prints nothing for minutes while
# the large module files compile). The times are cold compiles (no ccache hits) on 2 cores.
build_juce_once()
{
    local dir="$1" minutes
    [ -f "$dir/build.ninja" ] || return 0
    [ -n "$(find "$dir" -maxdepth 1 -name 'libzevra_juce.a' -print -quit)" ] && return 0

    # Unoptimised sanitizer trees compile quickest; the optimised ones (the app, the package,
    # MinGW's -O3) take longer.
    if grep -q '^ZEVRA_SANITIZE\(_THREAD\)\?:BOOL=ON' "$dir/CMakeCache.txt"; then
        minutes=2
    elif grep -q '^CMAKE_TOOLCHAIN_FILE:.*mingw' "$dir/CMakeCache.txt"; then
        minutes=4
    else
        minutes=3
    fi
    echo "Building the JUCE framework in $dir (about $minutes minutes on 2 cores, once per build folder; seconds with a warm ccache)…"
    cmake --build "$dir" -j "${ZEVRA_JOBS:-$(nproc)}" --target zevra_juce
}
