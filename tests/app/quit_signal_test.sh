#!/usr/bin/env bash
# Logging out, kill, a service manager or a closed terminal end the hub with SIGTERM or SIGHUP:
# each must quit exactly as closing the window does (exit status 0, broker stopped, its
# descriptor and socket removed). SIGINT is checked beside them as the reference.
set -uo pipefail
app="$1"
source "$(dirname "$0")/../support/hub_window.sh"
fail() { echo "FAIL: $*"; exit 1; }

passed=0
for signal in TERM HUP INT; do
    hub_start "$app"
    hub_window 90 >/dev/null || fail "SIG$signal: the hub showed no window"

    runtime="$HUB_HOME/.config/ZEVRA Hub/Runtime"
    descriptor="$runtime/ai-broker.json"
    for _ in $(seq 1 100); do [ -s "$descriptor" ] && break; sleep 0.1; done
    [ -s "$descriptor" ] || fail "SIG$signal: the broker wrote no descriptor"
    socket="$(sed -n 's/.*"socketPath": "\([^"]*\)".*/\1/p' "$descriptor")"
    [ -n "$socket" ] && [ -S "$socket" ] || fail "SIG$signal: the broker's socket '$socket' is missing"

    hub_stop "$signal" || fail "SIG$signal: the hub did not quit within 20 s"
    [ "$HUB_EXIT" = 0 ] || fail "SIG$signal: exit status $HUB_EXIT, expected 0"
    [ -e "$descriptor" ] && fail "SIG$signal: the descriptor outlived the hub"
    [ -z "$(ls -A "$runtime" 2>/dev/null)" ] || fail "SIG$signal: left in Runtime: $(ls -A "$runtime")"
    [ -e "$socket" ] && fail "SIG$signal: the socket outlived the hub"
    grep -qi "sanitizer\|runtime error" "$HUB_HOME/app.log" && fail "SIG$signal: $(cat "$HUB_HOME/app.log")"

    echo "SIG$signal: quit with status 0; descriptor and socket removed"
    passed=$((passed + 1))
    hub_cleanup
    HUB_HOME=""
done

echo "$passed passed, 0 failed"
