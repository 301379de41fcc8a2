#!/usr/bin/env bash
# Starts the real hub with a throw-away HOME and talks to its AI broker across processes with the
# zevra-broker tool, as a DAW would: health, key status, a completion without a key; then quits the
# hub and checks that the descriptor and the pipe are gone.
# Usage: app_broker_smoke_test.sh <hub executable> <zevra-broker executable>
# Run it under the test command (a private D-Bus/keyring session); it opens its own X server.
set -uo pipefail
app="$1"
tool="$2"
source "$(dirname "$0")/../support/hub_window.sh"
fail() { echo "FAIL: $*"; exit 1; }

hub_start "$app"
descriptor="$HUB_HOME/.config/ZEVRA Hub/Runtime/ai-broker.json"
broker() { HOME="$HUB_HOME" "$tool" "$@"; }

health="$(broker --retry 30 health 2>/dev/null)" || fail "health did not answer ok: $health"
echo "$health" | grep -q '"ready": true' || fail "health payload: $health"
echo "$health" | grep -q '"model": "gpt-5.6-terra"' || fail "health payload: $health"

status="$(broker key-status 2>/dev/null)" || fail "key-status did not answer ok: $status"
echo "$status" | grep -q '"present": false' || fail "key-status payload: $status"

complete="$(broker complete "hello" 2>/dev/null)"
[ $? -eq 1 ] || fail "a completion without a key must exit 1: $complete"
echo "$complete" | grep -q '"error": "missing_key"' || fail "completion without a key: $complete"

[ -f "$descriptor" ] || fail "the descriptor is gone while the hub runs"
[ "$(stat -c %a "$descriptor")" = "600" ] || fail "descriptor mode $(stat -c %a "$descriptor")"
socket="$(sed -n 's/.*"socketPath": "\([^"]*\)".*/\1/p' "$descriptor")"
[ -S "$socket" ] || fail "no socket at '$socket'"
[ "$(stat -c %a "$socket")" = "600" ] || fail "socket mode $(stat -c %a "$socket")"
[ "$(stat -c %a "$(dirname "$socket")")" = "700" ] || fail "socket folder mode $(stat -c %a "$(dirname "$socket")")"

# Closing the hub stops the broker.
hub_stop INT || fail "the hub did not quit"
[ -e "$descriptor" ] && fail "the descriptor outlived the hub"
[ -e "$socket" ] && fail "the socket outlived the hub"

echo "1 passed, 0 failed"
