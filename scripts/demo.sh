#!/usr/bin/env bash
# A demo with no internet: the local sample server publishes the demo manifest and installers on a
# free loopback port, and the hub starts in a throw-away HOME whose settings point the manifest
# address at it, so the whole road works: Library -> DOWNLOAD -> INSTALL -> Open, and the error
# road beside it (a slow download to cancel, one the server breaks off half-way).
#
# The demo brings its own D-Bus session and its own unlocked gnome-keyring, so a key saved in the
# demo never reaches the user's real keyring (where the everyday hub reads its one fixed item).
# Every process it starts carries a marker in its environment; when the hub quits (or the demo is
# interrupted) the server and the keyring are stopped, anything else still carrying the marker is
# ended, and the throw-away HOME is removed.
# Usage: demo.sh <hub executable> <sample server executable>
set -euo pipefail

hub="$(realpath "$1")"
server="$(realpath "$2")"
cd "$(dirname "$0")/.."

home="$(mktemp -d -t zevra-demo.XXXXXX)"
marker="zevra-demo-$$-$RANDOM$RANDOM"
export ZEVRA_DEMO_SESSION="$marker"
server_log="$home/sample-server.log"
server_pid=""
session_pid=""

# The processes (other than this script and the subshell asking) whose environment carries the
# marker.
marked_processes()
{
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid="${environ#/proc/}"; pid="${pid%/environ}"
        { [ "$pid" = "$$" ] || [ "$pid" = "$BASHPID" ]; } && continue
        grep -qz "^ZEVRA_DEMO_SESSION=$marker\$" "$environ" 2>/dev/null && echo "$pid"
    done
    return 0
}

# Ends the given processes: TERM, up to ten seconds to quit, then KILL.
end_processes()
{
    local _ pid alive
    [ -n "$*" ] || return 0
    kill -TERM "$@" 2>/dev/null || true
    for _ in $(seq 1 50); do
        alive=()
        for pid in "$@"; do
            kill -0 "$pid" 2>/dev/null && alive+=("$pid")
        done
        [ ${#alive[@]} -eq 0 ] && return 0
        sleep 0.2
    done
    kill -KILL "${alive[@]}" 2>/dev/null || true
}

cleanup()
{
    trap - EXIT INT TERM
    # The hub first, so that it quits as closing its window does and the keyring wrapper and the
    # session bus then stop behind it.
    if [ -n "$session_pid" ] && kill -0 "$session_pid" 2>/dev/null; then
        local pid hubs=()
        for pid in $(marked_processes); do
            [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$hub" ] && hubs+=("$pid")
        done
        end_processes "${hubs[@]}"
        wait "$session_pid" 2>/dev/null || true
    fi
    if [ -n "$server_pid" ]; then
        kill -INT "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    # Anything the session bus started on the demo's behalf and did not stop with it.
    # shellcheck disable=SC2046
    end_processes $(marked_processes)
    rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for tool in dbus-run-session gnome-keyring-daemon; do
    command -v "$tool" >/dev/null || { echo "The demo needs $tool: run make demo (it installs it)" >&2; exit 1; }
done

echo "Preparing the demo installers (about 200 MB, a few seconds)…"
"$server" --port 0 --demo "$home/server" >"$server_log" 2>&1 &
server_pid=$!

port=""
for _ in $(seq 1 1200); do
    port="$(sed -n 's/^port=\([0-9]*\)$/\1/p' "$server_log" | head -1)"
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$server_log" >&2; echo "the sample server did not start" >&2; exit 1; }
    sleep 0.1
done
[ -n "$port" ] || { echo "the sample server did not report its port" >&2; exit 1; }

data="$home/.config/ZEVRA Hub"
mkdir -p "$data"
chmod 700 "$home/.config" "$data"
printf '{\r\n  "manifestUrl": "http://127.0.0.1:%s/demo/manifest.json"\r\n}\r\n' "$port" >"$data/settings.json"

echo "Sample server: http://127.0.0.1:$port (demo manifest /demo/manifest.json)"
echo "  ZEVRA DAW: about 150 MB in about 10 s; ZEVRA Strings: slow (cancel it); ZEVRA Drums: breaks off half-way"
echo "Throw-away HOME, D-Bus session and keyring: $home (all removed when the hub quits)"
echo "OpenAI endpoint for the key test: http://127.0.0.1:$port/v1/responses (a key beginning with sk-bad is refused)"
if ! command -v wine >/dev/null 2>&1; then
    echo "Note: Open starts the installed Windows program through Wine, which is not installed here."
fi

# The hub runs inside the demo's own D-Bus session and keyring. Ctrl+C (or a TERM to this script)
# ends the demo the same way as quitting the hub: the hub is asked to quit first. The key flows of
# the Settings page talk to the sample server's OpenAI endpoint (any key works; one beginning with
# "sk-bad" is refused), so TEST needs no internet either.
unset XDG_DATA_HOME XDG_CONFIG_HOME DBUS_SESSION_BUS_ADDRESS
HOME="$home" ZEVRA_HUB_OPENAI_ENDPOINT="http://127.0.0.1:$port/v1/responses" \
    dbus-run-session -- bash scripts/with-keyring.sh "$hub" &
session_pid=$!
wait "$session_pid" || true
