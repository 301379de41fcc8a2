#!/usr/bin/env bash
# The real hub on keyrings that do not work, driven like a person on a private X server:
#  1. a Secret Service that takes every call and never answers (zevra-silent-secret-service, on a
#     bus of its own; the time limit shortened through ZEVRA_HUB_KEYRING_TIMEOUT_MS): the window
#     opens and its tabs switch while the Settings page's first key check waits; the check gives up and says so;
#     SAVE KEY waits and gives up likewise; quitting while a call waits with the full 30 s limit
#     ends the hub at once, exit status 0 (the time is printed);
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
# The hub's own log lines go to its log file (standard error only gets them on a terminal).
hub_log=""
fail() { echo "FAIL: $*"; for f in "$HUB_HOME/app.log" "$hub_log"; do [ -n "$f" ] && [ -f "$f" ] && tail -20 "$f" | sed 's/^/  app: /'; done; exit 1; }

shot() { hub_screen_shot "$1"; }
click() { hub_click "$1" "$2" || fail "the window went away"; }

wait_for_log()
{
    local text="$1" seconds="$2" _
    for _ in $(seq 1 $(( seconds * 10 ))); do
        grep -qF "$text" "$hub_log" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

mkdir -p "$shots"
hub_prepare_home
hub_log="$HUB_HOME/.config/ZEVRA Hub/hub.log"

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

# Long enough for a slow build to show the window and take two clicks before the check gives up.
limit_ms=15000
export DBUS_SESSION_BUS_ADDRESS="$address" ZEVRA_HUB_KEYRING_TIMEOUT_MS="$limit_ms"
hub_start "$app" || fail "the hub did not start"
unset ZEVRA_HUB_KEYRING_TIMEOUT_MS
window="$(hub_window 60)" || fail "no window while the keyring does not answer"
started=$(date +%s)

click 80 169
shot "$shots/keyring-1-settings-checking.png"
click 80 135
# A slow build (a sanitizer's) may take a moment to paint the new page.
for _ in $(seq 1 20); do
    shot "$shots/keyring-2-library-while-checking.png"
    cmp -s "$shots/keyring-1-settings-checking.png" "$shots/keyring-2-library-while-checking.png" || break
    sleep 0.5
done
cmp -s "$shots/keyring-1-settings-checking.png" "$shots/keyring-2-library-while-checking.png" \
    && fail "the Library tab did not switch the page while the keyring was silent"
grep -q "look-up: no answer" "$hub_log" && fail "the first key check gave up before the tabs were tried"

wait_for_log "[HUB.KEYRING] look-up: no answer within $limit_ms ms; cancelled" 30 \
    || fail "the first key check never gave up"
[ $(( $(date +%s) - started )) -le $(( limit_ms / 1000 + 3 )) ] || fail "the first key check outlasted its limit"
click 80 169
shot "$shots/keyring-3-first-check-given-up.png"

# SAVE KEY waits likewise, and gives up likewise.
click 630 121
xdotool type --delay 20 "sk-window-Zx7Lp4Qe"
saved=$(date +%s)
click 494 158
shot "$shots/keyring-4-saving.png"
click 80 135
click 80 169
wait_for_log "[HUB.KEYRING] store: no answer within $limit_ms ms; cancelled" 30 \
    || fail "SAVE KEY never gave up: $(grep HUB.KEYRING "$hub_log")"
[ $(( $(date +%s) - saved )) -le $(( limit_ms / 1000 + 3 )) ] || fail "SAVE KEY outlasted its limit"
sleep 0.5
shot "$shots/keyring-5-save-given-up.png"
hub_stop TERM || fail "the hub did not quit"
[ "$HUB_EXIT" = 0 ] || fail "exit status $HUB_EXIT"
grep -q "org.freedesktop" "$HUB_HOME/keyring-calls.log" || fail "the hub never asked the silent keyring"
grep -qi "sanitizer\|runtime error" "$HUB_HOME/app.log" && fail "$(cat "$HUB_HOME/app.log")"
echo "silent keyring: the window and its tabs worked while the first key check and SAVE KEY waited"

# Quitting while the first key check waits with the full 30 s limit: only cancelling the call lets
# the hub go in time (the time is printed; it must stay far below the keyring's limit).
: >"$HUB_HOME/app.log"; : >"$hub_log"
hub_start "$app" || fail "the hub did not start"
hub_window 60 >/dev/null || fail "no window while the keyring does not answer"
click 80 169
sleep 1
grep -q "look-up: no answer" "$hub_log" && fail "the first key check ended before the quit"
quit_start=$(date +%s%N)
hub_stop TERM || fail "the hub did not quit while the keyring was silent"
quit_ms=$(( ($(date +%s%N) - quit_start) / 1000000 ))
[ "$HUB_EXIT" = 0 ] || fail "exit status $HUB_EXIT after quitting during a silent keyring call"
grep -qF "[HUB.KEYRING] look-up: cancelled while waiting for the keyring" "$hub_log" \
    || fail "the quit did not meet the hanging key check: $(grep HUB.KEYRING "$hub_log")"
[ "$quit_ms" -lt 10000 ] || fail "quitting took $quit_ms ms: it waited for the keyring"
echo "[quit during a silent keyring call] $quit_ms ms"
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
: >"$HUB_HOME/app.log"; : >"$hub_log"
old_path="$PATH"
export PATH="$HUB_HOME/bin:$PATH" XDG_RUNTIME_DIR="$HUB_HOME/runtime"
hub_start "$app" || fail "the hub did not start without a session bus"
export PATH="$old_path"
hub_window 60 >/dev/null || fail "no window without a session bus"
click 80 169
wait_for_log "[HUB.KEYRING] look-up: this session names no D-Bus session bus" 20 \
    || fail "the first key check did not say that there is no bus"
sleep 0.5
shot "$shots/keyring-6-no-session-bus.png"
hub_stop TERM || fail "the hub did not quit without a session bus"
[ "$HUB_EXIT" = 0 ] || fail "exit status $HUB_EXIT without a session bus"
[ -e "$marker" ] && fail "a session bus was autolaunched for the hub: $(cat "$marker")"
echo "no session bus: no keyring used, no bus started"

echo "3 passed, 0 failed"
