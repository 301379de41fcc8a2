# Shared by the tests that drive the real hub against the local sample server (source it from
# bash after hub_window.sh).
#
#   sample_server_start SERVER [ARGS...]  starts the server on a free loopback port with its output
#                                         in "$HUB_HOME/server.log" (ARGS are passed on, run in the
#                                         current folder); sets SAMPLE_SERVER_PID and
#                                         SAMPLE_SERVER_PORT; fails when it does not listen
#   sample_server_stop                    stops it (installed on EXIT together with hub_cleanup)
#   hub_click X Y                         clicks at window coordinates of the hub's window
#   hub_shot FILE                         saves the whole private screen (only the hub is on it)

SAMPLE_SERVER_PID=""
SAMPLE_SERVER_PORT=""

sample_server_start()
{
    local server="$1" _; shift
    hub_prepare_home
    "$server" --port 0 "$@" >"$HUB_HOME/server.log" 2>&1 &
    SAMPLE_SERVER_PID=$!
    for _ in $(seq 1 100); do
        SAMPLE_SERVER_PORT="$(sed -n 's/^port=\([0-9]*\)$/\1/p' "$HUB_HOME/server.log" | head -1)"
        [ -n "$SAMPLE_SERVER_PORT" ] && return 0
        sleep 0.1
    done
    return 1
}

sample_server_stop()
{
    [ -n "$SAMPLE_SERVER_PID" ] && kill -INT "$SAMPLE_SERVER_PID" 2>/dev/null
    SAMPLE_SERVER_PID=""
}

trap 'sample_server_stop; hub_cleanup' EXIT

# Through the screen: the framework may replace the window it first showed, so its current id and
# place are asked for each click.
hub_click()
{
    local win X Y
    win="$(hub_window 60)" || return 1
    eval "$(xdotool getwindowgeometry --shell "$win" | grep -E '^[XY]=')"
    xdotool mousemove "$(( X + $1 ))" "$(( Y + $2 ))" sleep 0.2 click 1
    sleep 0.5
}

# Bounded, so a stuck grab never hangs the test.
hub_shot()
{
    timeout 15 import -window root "$1" 2>/dev/null || echo "no screenshot: $1"
}
