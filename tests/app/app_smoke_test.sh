#!/usr/bin/env bash
# Starts the real hub under the test command's X server with a throw-away HOME and checks what a
# person would see: one window titled "ZEVRA Hub" of 1100 x 720; a second start leaves one window.
set -uo pipefail
app="$1"
home="$(mktemp -d)"
export HOME="$home"
unset XDG_DATA_HOME XDG_CONFIG_HOME
pids=()
# SIGINT is the signal JUCE turns into a clean quit, so the broker removes its FIFOs.
cleanup() { for p in "${pids[@]}"; do kill -INT "$p" 2>/dev/null; done; for p in "${pids[@]}"; do timeout 10 tail --pid="$p" -f /dev/null 2>/dev/null; done; rm -rf "$home"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

window_ids() { xdotool search --onlyvisible --name '^ZEVRA Hub$' 2>/dev/null; }

"$app" >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 1 100); do [ -n "$(window_ids)" ] && break; sleep 0.2; done
ids="$(window_ids)"
[ -n "$ids" ] || fail "no window titled 'ZEVRA Hub' appeared"
[ "$(echo "$ids" | wc -l)" -eq 1 ] || fail "more than one window: $ids"

geometry="$(xwininfo -id "$(echo "$ids" | head -1)" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')"
[ "$geometry" = "1100x720" ] || fail "window is $geometry, expected 1100x720"

if command -v import >/dev/null; then
    shot="${ZEVRA_SCREENSHOT_DIR:-$home}/hub-window.png"
    import -window root "$shot" 2>/dev/null && echo "screenshot: $shot"
fi

[ -d "$home/.config/ZEVRA Hub/Vault" ] || fail "the hub data folder was not prepared"

# A second start hands over to the first and ends by itself.
timeout 20 "$app" >/dev/null 2>&1
second=$?
[ "$second" -ne 124 ] || fail "the second start did not end"
sleep 1
[ "$(window_ids | wc -l)" -eq 1 ] || fail "a second window opened"
kill -0 "${pids[0]}" 2>/dev/null || fail "the first instance died"

echo "1 passed, 0 failed"
