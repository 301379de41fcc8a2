#!/usr/bin/env bash
# Runs the Windows suite under Wine the way CI does. Tests run side by side (ZEVRA_TEST_JOBS, by
# default 2), each in a throw-away prefix of the run that it has to itself: CTest hands the
# prefixes out as resources (resource type "wine_prefix", one per test; the resource file written
# here lists them) and scripts/wine-exec.sh starts the test in the one it was given. Each prefix
# is a fresh copy of this machine's CI-ready template (scripts/wine-prefix.sh) with a persistent
# wineserver for the length of the run (a test process then starts in about 0.1 s instead of 1 s)
# and a directory link made from the host for the reparse-point tests. A private X server serves
# the tests that show a window (they make prefixes of their own).
# Extra arguments go to ctest (for example -R HubPlatformWindows).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${ZEVRA_WINDOWS_BUILD:-build/windows}"
[ -f "$dir/CTestTestfile.cmake" ] || { echo "No Windows build in $dir: run scripts/build-windows.sh first" >&2; exit 1; }

jobs="${ZEVRA_TEST_JOBS:-2}"
base="$PWD/$dir/wine/prefix-"

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export ZEVRA_TEST_ISOLATE=1          # the prefixes are thrown away: each test may clear its profile
export ZEVRA_WINE_TIMEOUT="${ZEVRA_WINE_TIMEOUT:-300}"
export ZEVRA_WINE_PREFIX_BASE="$base"

stop_servers()
{
    local i
    for ((i = 0; i < jobs; ++i)); do
        WINEPREFIX="$base$i" timeout 20 wineserver -k >/dev/null 2>&1 || true
    done
}
trap stop_servers EXIT

# Wine cannot make links itself; a directory symlink made here shows as a reparse point inside.
export ZEVRA_WINE_HOST_DIR_LINK='C:\zevra-fixtures\linked-folder'

prepare_prefix()
{
    local prefix="$1"
    bash scripts/wine-prefix.sh fresh "$prefix" null

    local fixtures="$prefix/drive_c/zevra-fixtures"
    mkdir -p "$fixtures/real-folder/inner"
    ln -sfn real-folder "$fixtures/linked-folder"

    # Start the server and Wine's own services now, with their output going nowhere: they outlive
    # the program that starts them and would otherwise keep ctest waiting on that test's output.
    WINEPREFIX="$prefix" timeout 20 wineserver -p </dev/null >/dev/null 2>&1
    WINEPREFIX="$prefix" timeout 120 wine wineboot </dev/null >/dev/null 2>&1 \
        || { echo "wineboot did not finish in the test prefix $prefix" >&2; exit 1; }
    # Every JUCE test process makes a (hidden) window, which needs Wine's desktop process. Without
    # a window of its own somewhere, that process starts with each test, inherits its output and
    # lingers a second after it: one long-lived windowed program keeps it up (1.4 s per test
    # becomes 0.15 s).
    WINEPREFIX="$prefix" timeout "${ZEVRA_WINE_RUN_TIMEOUT:-3600}" wine notepad </dev/null >/dev/null 2>&1 &
}

resources="$PWD/$dir/wine/prefixes.json"
ids=""
for ((i = 0; i < jobs; ++i)); do
    prepare_prefix "$base$i"
    ids+="${ids:+, }{ \"id\": \"$i\", \"slots\": 1 }"
done
printf '{ "version": { "major": 1, "minor": 0 },\n  "local": [ { "wine_prefix": [ %s ] } ] }\n' "$ids" >"$resources"

# Test discovery (and a test given no prefix) runs in the first one.
export WINEPREFIX="${base}0"

# Now and then Wine fails to start a test process at all (it ends at once with no output); such a
# test is run once more, and a test that fails twice still fails the suite.
xvfb-run -a -s "-screen 0 1600x1000x24" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --resource-spec-file "$resources" --repeat until-pass:2 "$@"
