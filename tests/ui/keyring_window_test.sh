#!/usr/bin/env bash
# The real hub on keyrings that do not work, driven like a person on a private X server:
#  1. a Secret Service that takes every call and never answers (zevra-silent-secret-service, on a
#     bus of its own; the time limit shortened through ZEVRA_HUB_KEYRING_TIMEOUT_MS): the window
#     opens and its tabs switch while the start-up key check waits; the check gives up and says so;
#     SAVE KEY waits likewise, and quitting while it waits ends the hub within 2 s, exit status 0;
#  2. a session without any D-Bus session bus: the hub says no keyring is available and never has
#     a bus autolaunched for it (a dbus-launch of the test's own, first on PATH, records any try).
# Sidebar tabs are 34 px rows from y 84 (Community); the Settings page starts at (160, 60) and its
# key column at x 270 of the page: key field y 106..136, SAVE KEY x 430..558, y 144..172.
# Usage: keyring_window_test.sh HUB_APP SILENT_SECRET_SERVICE SCREENSHOT_DIR
set -uo pipefail
app="$1"
silent="$2"
shots="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/hub_window.sh"

service_pid=""
finish() { [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; hub_cleanup; }
trap finish EXIT
fail() { echo "FAIL: $*"; [ -f "$HUB_HOME/app.log" ] && tail -20 "$HUB_HOME/app.log" | sed 's/^/  app: /'; exit 1; }

shot() { timeout 15 import -window root "$1" 2>/dev/null || echo "no screenshot: $1"; }

click()
{
    local win X Y
    win="$(hub_window 60)" || fail "the window went away"
    eval "$(xdotool getwindowgeometry --shell "$win" | grep -E '^[XY]=')"
    xdotool mousemove "$(( X + $1 ))" "$(( Y + $2 ))" sleep 0.2 click 1
    sleep 0.5
}

wait_for_log()
{
    local text="$1" seconds="$2" _
    for _ in $(seq 1 $(( seconds * 10 ))); do
        grep -qF "$text" "$HUB_HOME/app.log" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

mkdir -p "$shots"
hub_prepare_home

# 1. A keyring that never answers.
"$silent" "$HUB_HOME/keyring-calls.log" >"$HUB_HOME/keyring.out" 2>&1 &
service_pid=$!
address=""
for _ in $(seq 1 100); do
    address="$(sed -n 's/^address=//p' "$HUB_HOME/keyring.out" | head -1)"
    [ -n "$address" ] && break
    sleep 0.1
done
[ -n "$address" ] || fail "the silent Secret Service did not start: $(cat "$HUB_HOME/keyring.out")"

limit_ms=8000
export DBUS_SESSION_BUS_ADDRESS="$address" ZEVRA_HUB_KEYRING_TIMEOUT_MS="$limit_ms"
hub_start "$app" || fail "the hub did not start"
unset ZEVRA_HUB_KEYRING_TIMEOUT_MS
window="$(hub_window 60)" || fail "no window while the keyring does not answer"
started=$(date +%s)

click 80 169
shot "$shots/keyring-1-settings-checking.png"
click 80 135
shot "$shots/keyring-2-library-while-checking.png"
cmp -s "$shots/keyring-1-settings-checking.png" "$shots/keyring-2-library-while-checking.png" \
    && fail "the Library tab did not switch the page while the keyring was silent"
grep -q "look-up: no answer" "$HUB_HOME/app.log" && fail "the start-up check gave up before the tabs were tried"

wait_for_log "[HUB.KEYRING] look-up: no answer within $limit_ms ms; cancelled" 30 \
    || fail "the start-up key check never gave up"
[ $(( $(date +%s) - started )) -le $(( limit_ms / 1000 + 3 )) ] || fail "the start-up check outlasted its limit"
click 80 169
shot "$shots/keyring-3-start-up-given-up.png"

# SAVE KEY, then quit while the keyring still sits on it.
click 630 121
xdotool type --delay 20 "sk-window-Zx7Lp4Qe"
click 494 158
shot "$shots/keyring-4-saving.png"
sleep 1
grep -q "store: no answer" "$HUB_HOME/app.log" && fail "the save gave up before the quit was tried"
quit_start=$(date +%s%N)
hub_stop TERM || fail "the hub did not quit while the keyring was silent"
quit_ms=$(( ($(date +%s%N) - quit_start) / 1000000 ))
[ "$HUB_EXIT" = 0 ] || fail "exit status $HUB_EXIT after quitting during a silent keyring call"
grep -qF "[HUB.KEYRING] store: cancelled while waiting for the keyring" "$HUB_HOME/app.log" \
    || fail "the quit did not meet the hanging SAVE KEY: $(grep HUB.KEYRING "$HUB_HOME/app.log")"
[ "$quit_ms" -le 2000 ] || fail "quitting took $quit_ms ms while the keyring was silent"
grep -q "org.freedesktop" "$HUB_HOME/keyring-calls.log" || fail "the hub never asked the silent keyring"
grep -qi "sanitizer\|runtime error" "$HUB_HOME/app.log" && fail "$(cat "$HUB_HOME/app.log")"
echo "silent keyring: window and tabs worked, the check and SAVE KEY waited; quit in $quit_ms ms"
kill "$service_pid" 2>/dev/null
wait "$service_pid" 2>/dev/null
service_pid=""
unset DBUS_SESSION_BUS_ADDRESS

# 2. No session bus at all.
mkdir -p "$HUB_HOME/bin" "$HUB_HOME/runtime"
chmod 700 "$HUB_HOME/runtime"
marker="$HUB_HOME/dbus-launch-called"
printf '#!/bin/sh\necho "$@" >> "%s"\nexit 1\n' "$marker" >"$HUB_HOME/bin/dbus-launch"
chmod +x "$HUB_HOME/bin/dbus-launch"
: >"$HUB_HOME/app.log"
old_path="$PATH"
export PATH="$HUB_HOME/bin:$PATH" XDG_RUNTIME_DIR="$HUB_HOME/runtime"
hub_start "$app" || fail "the hub did not start without a session bus"
export PATH="$old_path"
hub_window 60 >/dev/null || fail "no window without a session bus"
wait_for_log "[HUB.KEYRING] look-up: this session names no D-Bus session bus" 20 \
    || fail "the start-up key check did not say that there is no bus"
click 80 169
shot "$shots/keyring-5-no-session-bus.png"
hub_stop TERM || fail "the hub did not quit without a session bus"
[ "$HUB_EXIT" = 0 ] || fail "exit status $HUB_EXIT without a session bus"
[ -e "$marker" ] && fail "a session bus was autolaunched for the hub: $(cat "$marker")"
echo "no session bus: no keyring used, no bus started"

echo "2 passed, 0 failed"
