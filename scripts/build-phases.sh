# Sourced by the build scripts: one line before each long, otherwise silent phase, so a newcomer can
# tell progress from a hang.

# Says, when a configured build folder does not have the JUCE framework yet, that the build about
# to run compiles it and how long that takes (ninja prints little for minutes while the large
# module files compile). The framework is built with the rest, not on its own first: its largest
# file alone keeps one core busy for over a minute, and the hub's own files fill the other core
# meanwhile. The times are cold compiles (no ccache hits) on 2 cores.
announce_juce_build()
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
}
