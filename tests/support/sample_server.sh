# Shared by the tests that drive the real hub against the local sample server (source it from
# bash after hub_window.sh).
#
#   sample_server_start SERVER [ARGS...]  starts the server on a free loopback port with its output
#                                         in "$HUB_HOME/server.log" (ARGS are passed on, run in the
#                                         current folder); sets SAMPLE_SERVER_PID and
#                                         SAMPLE_SERVER_PORT; fails when it does not listen
#   sample_server_stop                    stops it (installed on EXIT together with hub_cleanup)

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
