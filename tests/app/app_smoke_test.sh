#!/usr/bin/env bash
# Starts the real hub with a throw-away HOME on a private X server and checks what a person would
# see: one window titled "ZEVRA Hub" of 1100 x 720 whose content never ends below 900 x 600 and
# whose size hint tells the window manager so after every resize; a second start leaves one window.
set -uo pipefail
app="$1"
source "$(dirname "$0")/../support/hub_window.sh"
fail() { echo "FAIL: $*"; exit 1; }

hub_start "$app"
window="$(hub_window 90)" || fail "no window titled 'ZEVRA Hub' appeared"
[ "$(hub_windows_of "$HUB_PID" | wc -l)" -eq 1 ] || fail "more than one window: $(hub_windows_of "$HUB_PID")"

geometry="$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')"
[ "$geometry" = "1100x720" ] || fail "window is $geometry, expected 1100x720"

# The hint the window manager gets: a content minimum of exactly 900 x 600 (no frame here).
minimum_hint="program specified minimum size: 900 by 600"
hint_holds() { xprop -id "$window" WM_NORMAL_HINTS 2>/dev/null | grep -q "$minimum_hint"; }
hint_holds || fail "size hint is not 900 x 600: $(xprop -id "$window" WM_NORMAL_HINTS 2>&1)"

# Made smaller than that (as a window manager that ignores the hint would), the content comes
# back to the minimum and the hint still carries it; made larger, the hint keeps it too.
for size in "800 500" "1000 550" "850 700" "1300 900" "950 650"; do
    xdotool windowsize "$window" $size
    # The hub answers the resize on its message thread; a loaded machine (or a sanitizer build)
    # may take a while, so the content is given up to 10 s to come back to the minimum.
    w=0; h=0
    for _ in $(seq 1 50); do
        sleep 0.2
        geometry="$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w" "h}')"
        read -r w h <<<"$geometry"
        [ "$w" -ge 900 ] && [ "$h" -ge 600 ] && break
    done
    [ "$w" -ge 900 ] && [ "$h" -ge 600 ] || fail "after a resize to $size the content is ${w}x${h}"
    # The hub has answered the resize (its content is back within the minimum): from then on the
    # hint must hold, not just come back with some later event. Sampled a few times to catch a
    # hint that is rewritten without the minimum once the resize has settled.
    for _ in 1 2 3 4 5; do
        hint_holds || fail "after a resize to $size the size hint has no 900 x 600 minimum: $(xprop -id "$window" WM_NORMAL_HINTS 2>&1)"
        sleep 0.2
    done
done
xdotool windowsize "$window" 1100 720
sleep 0.5
hint_holds || fail "after the resize back to 1100 x 720 the size hint has no 900 x 600 minimum"

# Left idle for a few seconds the framework drops the window's back buffer, and its next paint
# (here: the pointer crossing a card) sets the window's bounds again, hint and all.
sleep 4
window_x="$(xwininfo -id "$window" | awk '/Absolute upper-left X:/{print $4}')"
window_y="$(xwininfo -id "$window" | awk '/Absolute upper-left Y:/{print $4}')"
for step in 1 2 3 4 5 6; do
    xdotool mousemove $((window_x + 200 + step * 80)) $((window_y + 200 + step * 30))
    sleep 0.3
    hint_holds || fail "after a repaint of the idle window the size hint has no 900 x 600 minimum: $(xprop -id "$window" WM_NORMAL_HINTS 2>&1)"
done

if [ -n "${ZEVRA_SCREENSHOT_DIR:-}" ] && command -v import >/dev/null; then
    hub_screenshot "$window" "$ZEVRA_SCREENSHOT_DIR/hub-window.png" && echo "screenshot: $ZEVRA_SCREENSHOT_DIR/hub-window.png"
fi

[ -d "$HUB_HOME/.config/ZEVRA Hub/Vault" ] || fail "the hub data folder was not prepared"

# The application log a user can find and send; started without a terminal, the hub prints
# nothing of it to its own output.
log="$HUB_HOME/.config/ZEVRA Hub/hub.log"
grep -q " \[HUB\] ZEVRA Hub [0-9.]* started on " "$log" 2>/dev/null || fail "no start line in $log"
grep -q "\[HUB\]" "$HUB_HOME/app.log" && fail "log lines reached the output of a hub started without a terminal"

# A second start in the same profile hands over to the first and ends by itself, with no window.
HOME="$HUB_HOME" timeout 20 "$app" >/dev/null 2>&1 &
second_pid=$!
wait "$second_pid"
second=$?
[ "$second" -ne 124 ] || fail "the second start did not end"
sleep 1
[ "$(hub_windows_of "$HUB_PID" | wc -l)" -eq 1 ] || fail "the first instance no longer shows one window"
[ -z "$(xdotool search --all --onlyvisible --name '^ZEVRA Hub$' 2>/dev/null | grep -vxF "$window")" ] \
    || fail "a second window opened"
kill -0 "$HUB_PID" 2>/dev/null || fail "the first instance died"

echo "1 passed, 0 failed"
