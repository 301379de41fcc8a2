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

# The instance is recycled after each request: wait for the next one's descriptor.
for _ in $(seq 1 50); do [ -f "$descriptor" ] && break; sleep 0.1; done
[ "$(stat -c %a "$descriptor")" = "600" ] || fail "descriptor mode $(stat -c %a "$descriptor")"
pipe="$(sed -n 's/.*"pipeName": "\([0-9a-z_]*\)".*/\1/p' "$descriptor")"
[ -p "/tmp/${pipe}_in" ] || fail "no FIFO /tmp/${pipe}_in"
[ "$(stat -c %a "/tmp/${pipe}_in")" = "600" ] || fail "FIFO mode $(stat -c %a "/tmp/${pipe}_in")"

# Closing the hub stops the broker.
hub_stop INT || fail "the hub did not quit"
[ -e "$descriptor" ] && fail "the descriptor outlived the hub"
[ -e "/tmp/${pipe}_in" ] && fail "the FIFOs outlived the hub"

echo "1 passed, 0 failed"
