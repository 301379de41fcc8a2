# Shared by every test that starts the real hub (source it from bash).
#
# Each test gets its own X server and its own HOME, so tests that ctest runs side by side never see,
# click or photograph each other's windows, and the hub's single-instance lock (one per profile)
# never hands one test's start over to another test's hub. Windows are found by the process that
# owns them (_NET_WM_PID), never by title alone.
#
#   hub_prepare_home           sets HUB_HOME to a fresh private HOME (settings may be planted in
#                              "$HUB_HOME/.config/ZEVRA Hub" before the start)
#   hub_start APP [ARGS...]    starts the hub in HUB_HOME (prepared if not yet) on the private
#                              display; sets HUB_PID; the hub's output goes to "$HUB_HOME/app.log"
#   hub_window [SECONDS] [PID] prints the id of the visible "ZEVRA Hub" window of PID (default
#                              HUB_PID), waiting up to SECONDS (default 20); fails when none appears
#   hub_windows_of PID         prints the ids of PID's visible "ZEVRA Hub" windows (maybe none)
#   hub_screenshot WIN FILE    saves the window as a PNG
#   hub_screen_shot FILE       saves the whole private screen as a PNG (bounded in time)
#   hub_click X Y              clicks at window coordinates of the hub's current window; fails
#                              when no window is left
#   hub_stop [SIGNAL]          sends SIGNAL (default TERM) and waits up to 20 s; sets HUB_EXIT
#   hub_cleanup                stops whatever still runs and removes HUB_HOME (installed on EXIT)
#   hub_sample_server SERVER   starts the local sample server on a free port; sets SAMPLE_PORT and
#                              SAMPLE_SERVER_PID (stopped by hub_cleanup) and writes settings that
#                              point the hub's manifest at it into HOME (default HUB_HOME)
#
# ZEVRA_KEEP_TEST_HOME=1 keeps HUB_HOME for a look.

HUB_HOME=""
HUB_PID=""
HUB_EXIT=""
HUB_XVFB_PID=""

hub_prepare_home()
{
    [ -n "$HUB_HOME" ] && return 0
    HUB_HOME="$(mktemp -d "${TMPDIR:-/tmp}/zevra-hub-test.XXXXXX")"
    mkdir -p "$HUB_HOME/.config/ZEVRA Hub"
}

# A private X server of its own; the display number is chosen by the server (-displayfd), so
# parallel tests never race for one.
hub_start_display()
{
    [ -n "$HUB_XVFB_PID" ] && return 0
    command -v Xvfb >/dev/null || { echo "hub_window.sh: Xvfb is missing" >&2; return 1; }
    hub_prepare_home
    local fifo="$HUB_HOME/.displayfd"
    rm -f "$fifo"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    HUB_XVFB_PID=$!
    local number=""
    read -r -t 20 number <"$fifo"
    rm -f "$fifo"
    [ -n "$number" ] || { echo "hub_window.sh: Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$number"
    unset XAUTHORITY
}

hub_start()
{
    local app="$1"; shift
    hub_prepare_home
    hub_start_display || return 1
    HOME="$HUB_HOME" XDG_CONFIG_HOME="" XDG_DATA_HOME="" "$app" "$@" >>"$HUB_HOME/app.log" 2>&1 &
    HUB_PID=$!
}

hub_windows_of()
{
    # xdotool can stop at a window that closes while it walks the tree: ask again before trusting
    # an empty answer.
    local pid="$1" ids="" _
    for _ in 1 2 3; do
        ids="$(xdotool search --all --onlyvisible --pid "$pid" --name '^ZEVRA Hub$' 2>/dev/null)"
        [ -n "$ids" ] && break
        sleep 0.05
    done
    [ -n "$ids" ] && echo "$ids"
    return 0
}

hub_window()
{
    local seconds="${1:-20}" pid="${2:-$HUB_PID}" ids="" deadline
    deadline=$(( $(date +%s) + seconds ))
    while :; do
        ids="$(hub_windows_of "$pid")"
        # The framework may replace a window it has just shown (a native title bar is applied by
        # re-creating it): only a window still there a moment later counts.
        if [ -n "$ids" ]; then
            local first
            first="$(echo "$ids" | head -n 1)"
            sleep 0.3
            if hub_windows_of "$pid" | grep -qxF "$first" && xwininfo -id "$first" >/dev/null 2>&1; then
                echo "$first"
                return 0
            fi
        fi
        kill -0 "$pid" 2>/dev/null || { echo "hub_window.sh: process $pid ended without a window" >&2; return 1; }
        [ "$(date +%s)" -lt "$deadline" ] || { echo "hub_window.sh: no window of process $pid after ${seconds} s" >&2; return 1; }
        sleep 0.1
    done
}

hub_screenshot()
{
    local dir
    dir="$(dirname "$2")"
    mkdir -p "$dir"
    import -window "$1" "$2" 2>/dev/null
}

hub_screen_shot()
{
    mkdir -p "$(dirname "$1")"
    timeout 15 import -window root "$1" 2>/dev/null || echo "no screenshot: $1"
}

# Through the screen, at the window's current place: the framework may replace the window it first
# showed, so its id and place are asked for each click.
hub_click()
{
    local win X Y
    win="$(hub_window 60)" || return 1
    eval "$(xdotool getwindowgeometry --shell "$win" | grep -E '^[XY]=')"
    xdotool mousemove "$(( X + $1 ))" "$(( Y + $2 ))" sleep 0.2 click 1
    sleep 0.5
}

hub_stop()
{
    local signal="${1:-TERM}" _
    HUB_EXIT=""
    [ -n "$HUB_PID" ] || return 0
    kill -s "$signal" "$HUB_PID" 2>/dev/null
    for _ in $(seq 1 200); do kill -0 "$HUB_PID" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$HUB_PID" 2>/dev/null; then
        kill -KILL "$HUB_PID" 2>/dev/null
        wait "$HUB_PID" 2>/dev/null
        HUB_EXIT="timeout"
    else
        wait "$HUB_PID" 2>/dev/null
        HUB_EXIT=$?
    fi
    HUB_PID=""
    [ "$HUB_EXIT" != "timeout" ]
}

SAMPLE_PORT=""
SAMPLE_SERVER_PID=""

hub_sample_server()
{
    local server="$1" home="${2:-}" _
    hub_prepare_home
    home="${home:-$HUB_HOME}"
    "$server" --port 0 >"$HUB_HOME/sample-server.log" 2>&1 &
    SAMPLE_SERVER_PID=$!
    SAMPLE_PORT=""
    for _ in $(seq 1 100); do
        SAMPLE_PORT="$(sed -n 's/^port=\([0-9]*\)$/\1/p' "$HUB_HOME/sample-server.log" | head -1)"
        [ -n "$SAMPLE_PORT" ] && break
        sleep 0.1
    done
    [ -n "$SAMPLE_PORT" ] || { echo "hub_window.sh: the sample server did not start" >&2; return 1; }
    hub_point_manifest_at_sample_server "$home"
}

# Settings in HOME's data folder that take the manifest from the sample server.
hub_point_manifest_at_sample_server()
{
    mkdir -p "$1/.config/ZEVRA Hub"
    printf '{\r\n  "manifestUrl": "http://127.0.0.1:%s/manifest.json"\r\n}\r\n' "$SAMPLE_PORT" >"$1/.config/ZEVRA Hub/settings.json"
}

hub_cleanup()
{
    [ -n "$HUB_PID" ] && hub_stop TERM
    if [ -n "$SAMPLE_SERVER_PID" ]; then
        kill -INT "$SAMPLE_SERVER_PID" 2>/dev/null
        wait "$SAMPLE_SERVER_PID" 2>/dev/null
        SAMPLE_SERVER_PID=""
    fi
    if [ -n "$HUB_XVFB_PID" ]; then
        kill "$HUB_XVFB_PID" 2>/dev/null
        wait "$HUB_XVFB_PID" 2>/dev/null
        HUB_XVFB_PID=""
    fi
    if [ -n "$HUB_HOME" ] && [ "${ZEVRA_KEEP_TEST_HOME:-0}" != 1 ]; then
        rm -rf "$HUB_HOME"
    fi
}

trap hub_cleanup EXIT
