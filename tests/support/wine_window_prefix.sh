# Sourced by the tests that show the real hub under Wine: a throw-away prefix of their own with
# the X11 driver, on the test command's X server. Defines $repo, $work (removed on exit),
# WINEPREFIX, the array pids (killed on exit), alive PID and fail MESSAGE (which shows the tail
# of $work/app.log), and wine_window_prefix_start, which makes the prefix and starts its server.

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
pids=()

export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

wine_window_prefix_cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    timeout 20 wineserver -k >/dev/null 2>&1
    rm -rf "$work"
}
trap wine_window_prefix_cleanup EXIT
# kill -0 also succeeds on a finished child that was not waited for yet.
alive() { local state; state="$(ps -o stat= -p "$1" 2>/dev/null)"; [ -n "$state" ] && [ "${state#Z}" = "$state" ]; }
fail() { echo "FAIL: $*"; [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" | tail -20; exit 1; }

wine_window_prefix_start() {
    [ -n "${DISPLAY:-}" ] || fail "no X server: run under xvfb-run (scripts/run-windows-tests.sh does)"
    bash "$repo/scripts/wine-prefix.sh" fresh "$WINEPREFIX" x11 || fail "could not prepare the Wine prefix"
    # A persistent server, and Wine's own services started with their output going nowhere: they
    # outlive the programs that start them and would otherwise hold the test's output open.
    timeout 20 wineserver -p >/dev/null 2>&1 </dev/null
    timeout 120 wine wineboot >/dev/null 2>&1 </dev/null || fail "wineboot did not finish"
}
