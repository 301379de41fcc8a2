#!/usr/bin/env bash
# "make demo" brings its own D-Bus session and keyring, publishes the demo products, and leaves
# nothing behind: no process it started (found by a marker every one of them inherits) outlives
# it, whether the hub is quit or the demo itself is interrupted, and its throw-away HOME is gone.
set -uo pipefail
app="$1"
server="$2"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
source "$(dirname "$0")/../support/hub_window.sh"
fail() { echo "FAIL: $*"; exit 1; }

hub_start_display || fail "no X server"
app="$(realpath "$app")"

# The processes whose environment carries this test's marker.
marked()
{
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid="${environ#/proc/}"; pid="${pid%/environ}"
        grep -qz "^ZEVRA_DEMO_TEST=$marker\$" "$environ" 2>/dev/null && echo "$pid"
    done
    return 0
}

env_of() { tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null | sed -n "s/^$2=//p"; }

passed=0
# A TERM to the demo stands for Ctrl+C: a script started in the background ignores SIGINT.
for ending in "quit the hub" "stop the demo"; do
    marker="$RANDOM$RANDOM$$"
    log="$HUB_HOME/demo-$passed.log"
    ZEVRA_DEMO_TEST="$marker" bash "$repo/scripts/demo.sh" "$app" "$server" >"$log" 2>&1 &
    demo_pid=$!

    hub_pid=""
    for _ in $(seq 1 1200); do
        for pid in $(marked); do
            [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$app" ] && hub_pid="$pid"
        done
        [ -n "$hub_pid" ] && break
        kill -0 "$demo_pid" 2>/dev/null || { cat "$log"; fail "$ending: the demo ended before the hub started"; }
        sleep 0.1
    done
    [ -n "$hub_pid" ] || { cat "$log"; fail "$ending: no hub started"; }
    hub_window 90 "$hub_pid" >/dev/null || { cat "$log"; fail "$ending: the hub showed no window"; }

    # Its own session bus and keyring, never the caller's, and a HOME of its own.
    hub_bus="$(env_of "$hub_pid" DBUS_SESSION_BUS_ADDRESS)"
    [ -n "$hub_bus" ] && [ "$hub_bus" != "${DBUS_SESSION_BUS_ADDRESS:-}" ] \
        || fail "$ending: the hub uses the caller's session bus ($hub_bus)"
    demo_home="$(env_of "$hub_pid" HOME)"
    [ -d "$demo_home" ] && [ "$demo_home" != "$HOME" ] || fail "$ending: no throw-away HOME ($demo_home)"
    keyring=""
    for pid in $(marked); do
        case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in *gnome-keyring-daemon) keyring="$pid" ;; esac
    done
    [ -n "$keyring" ] || { cat "$log"; fail "$ending: the demo started no keyring of its own"; }
    [ "$(env_of "$keyring" DBUS_SESSION_BUS_ADDRESS)" = "$hub_bus" ] || fail "$ending: the keyring is on another bus"

    # The demo manifest: three products, each with the digest of what the server sends.
    port="$(sed -n 's|^Sample server: http://127.0.0.1:\([0-9]*\) .*|\1|p' "$log")"
    manifest="$(curl -sf "http://127.0.0.1:$port/demo/manifest.json")" || fail "$ending: no demo manifest"
    ids="$(printf '%s' "$manifest" | python3 -c 'import json,sys; print(" ".join(p["id"] for p in json.load(sys.stdin)["products"]))')"
    [ "$ids" = "zevra-daw zevra-strings zevra-drums" ] || fail "$ending: demo products are '$ids'"

    if [ "$ending" = "quit the hub" ]; then
        kill -TERM "$hub_pid"
    else
        kill -TERM "$demo_pid"
    fi
    for _ in $(seq 1 300); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$demo_pid" 2>/dev/null && fail "$ending: the demo did not end within 30 s"
    wait "$demo_pid" 2>/dev/null

    left="$(marked)"
    if [ -n "$left" ]; then
        ps -o pid,args -p "$(echo $left | tr ' ' ',')"
        kill -KILL $left 2>/dev/null
        fail "$ending: processes the demo started outlived it"
    fi
    [ -e "$demo_home" ] && fail "$ending: the throw-away HOME $demo_home is still there"
    grep -qi "sanitizer\|runtime error" "$log" && { cat "$log"; fail "$ending: sanitizer report"; }

    echo "$ending: own bus and keyring, three demo products; nothing left behind"
    passed=$((passed + 1))
done

echo "$passed passed, 0 failed"
