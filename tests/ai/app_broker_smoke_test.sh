#!/usr/bin/env bash
# Starts the real hub with a throw-away HOME and talks to its AI broker across processes with the
# zevra-broker tool, as a DAW would: health, key status, a completion without a key; then quits the
# hub and checks that the descriptor and the pipe are gone.
# Usage: app_broker_smoke_test.sh <hub executable> <zevra-broker executable>
# Run it under the test command (an X server and a private D-Bus/keyring session).
set -uo pipefail
app="$1"
tool="$2"
home="$(mktemp -d)"
export HOME="$home"
unset XDG_DATA_HOME XDG_CONFIG_HOME
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$home"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

descriptor="$home/.config/ZEVRA Hub/Runtime/ai-broker.json"

"$app" >"$home/app.log" 2>&1 & pid=$!

health="$("$tool" --retry 30 health 2>/dev/null)" || fail "health did not answer ok: $health"
echo "$health" | grep -q '"ready": true' || fail "health payload: $health"
echo "$health" | grep -q '"model": "gpt-5.6-terra"' || fail "health payload: $health"

status="$("$tool" key-status 2>/dev/null)" || fail "key-status did not answer ok: $status"
echo "$status" | grep -q '"present": false' || fail "key-status payload: $status"

complete="$("$tool" complete "hello" 2>/dev/null)"
[ $? -eq 1 ] || fail "a completion without a key must exit 1: $complete"
echo "$complete" | grep -q '"error": "missing_key"' || fail "completion without a key: $complete"

# The instance is recycled after each request: wait for the next one's descriptor.
for _ in $(seq 1 50); do [ -f "$descriptor" ] && break; sleep 0.1; done
[ "$(stat -c %a "$descriptor")" = "600" ] || fail "descriptor mode $(stat -c %a "$descriptor")"
pipe="$(sed -n 's/.*"pipeName": "\([0-9a-z_]*\)".*/\1/p' "$descriptor")"
[ -p "/tmp/${pipe}_in" ] || fail "no FIFO /tmp/${pipe}_in"
[ "$(stat -c %a "/tmp/${pipe}_in")" = "600" ] || fail "FIFO mode $(stat -c %a "/tmp/${pipe}_in")"

# SIGINT is JUCE's quit request: the window closes and the broker stops.
kill -INT "$pid"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the hub did not quit"
pid=""
[ -e "$descriptor" ] && fail "the descriptor outlived the hub"
[ -e "/tmp/${pipe}_in" ] && fail "the FIFOs outlived the hub"

echo "1 passed, 0 failed"
