#!/usr/bin/env bash
# Runs the Windows suite under Wine the way CI does. Each run gets a fresh copy of this machine's
# CI-ready template prefix (scripts/wine-prefix.sh), a persistent wineserver for the length of the
# run (a test process then starts in about 0.1 s instead of 1 s), a directory link made from the
# host for the reparse-point tests, and a private X server for the one test that shows a window.
# Extra arguments go to ctest (for example -R HubPlatformWindows).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${ZEVRA_WINDOWS_BUILD:-build/windows}"
[ -f "$dir/CTestTestfile.cmake" ] || { echo "No Windows build in $dir: run scripts/build-windows.sh first" >&2; exit 1; }

prefix="$PWD/$dir/wine/prefix"
bash scripts/wine-prefix.sh fresh "$prefix" null

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export ZEVRA_TEST_ISOLATE=1          # the prefix is thrown away: each test may clear its profile
export ZEVRA_WINE_TIMEOUT="${ZEVRA_WINE_TIMEOUT:-300}"

stop_server() { timeout 20 wineserver -k >/dev/null 2>&1 || true; }
trap stop_server EXIT

# Wine cannot make links itself; a directory symlink made here shows as a reparse point inside.
fixtures="$prefix/drive_c/zevra-fixtures"
mkdir -p "$fixtures/real-folder/inner"
ln -sfn real-folder "$fixtures/linked-folder"
export ZEVRA_WINE_HOST_DIR_LINK='C:\zevra-fixtures\linked-folder'

# Start the server and Wine's own services now, with their output going nowhere: they outlive the
# program that starts them and would otherwise keep ctest waiting on that test's output.
timeout 20 wineserver -p </dev/null >/dev/null 2>&1
timeout 120 wine wineboot </dev/null >/dev/null 2>&1 || { echo "wineboot did not finish in the test prefix" >&2; exit 1; }
# Every JUCE test process makes a (hidden) window, which needs Wine's desktop process. Without a
# window of its own somewhere, that process starts with each test, inherits its output and lingers
# a second after it: one long-lived windowed program keeps it up (1.4 s per test becomes 0.15 s).
timeout "${ZEVRA_WINE_RUN_TIMEOUT:-3600}" wine notepad </dev/null >/dev/null 2>&1 &

# Tests in the shared prefix hold a resource lock; the window test has a prefix of its own and
# runs beside them.
#
# Now and then Wine fails to start a test process at all (it ends at once with no output); such a
# test is run once more, and a test that fails twice still fails the suite.
xvfb-run -a -s "-screen 0 1600x1000x24" \
    ctest --test-dir "$dir" --output-on-failure -j "${ZEVRA_TEST_JOBS:-2}" --repeat until-pass:2 "$@"
