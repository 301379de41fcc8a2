#!/usr/bin/env bash
# Starts the real "ZEVRA Hub.exe" under Wine, in a throw-away prefix of its own with the X11
# driver, on the test command's X server, and checks what a person would see: a window titled
# "ZEVRA Hub" with the hub drawn in it (screenshot kept), the data folders prepared in the Wine
# user's profile, a second start that hands over and ends, and a clean quit on Alt+F4.
set -uo pipefail
app="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../support/wine_window_prefix.sh"

[ -f "$app" ] || fail "no executable at $app"
wine_window_prefix_start

window_ids() { xdotool search --onlyvisible --name '^ZEVRA Hub$' 2>/dev/null; }

timeout 180 wine "$app" >"$work/app.log" 2>&1 </dev/null & pids+=($!)
for _ in $(seq 1 300); do [ -n "$(window_ids)" ] && break; alive "${pids[0]}" || break; sleep 0.2; done
ids="$(window_ids)"
[ -n "$ids" ] || fail "no window titled 'ZEVRA Hub' appeared within 60 s"
[ "$(echo "$ids" | wc -l)" -eq 1 ] || fail "more than one window: $ids"
window="$(echo "$ids" | head -1)"
echo "window: $(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')"

# Give the first paint a moment, then keep a screenshot beside the test's build folder.
sleep 2
shot="${ZEVRA_SCREENSHOT_DIR:-$PWD}/wine-hub-window.png"
import -window root "$shot" 2>/dev/null || fail "no screenshot could be taken"
colours="$(convert "$shot" -format %k info: 2>/dev/null || echo 0)"
[ "$colours" -gt 16 ] || fail "the screen shows $colours colours: the hub did not draw"
echo "screenshot: $shot ($colours colours)"

user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
[ -d "$user_dir/AppData/Roaming/ZEVRA Hub/Vault" ] || fail "the hub data folder was not prepared under $user_dir/AppData/Roaming"

# A second start hands over to the first and ends by itself; no second window opens.
timeout 60 wine "$app" >/dev/null 2>&1 </dev/null
second=$?
[ "$second" -ne 124 ] || fail "the second start did not end"
sleep 1
[ "$(window_ids | wc -l)" -eq 1 ] || fail "a second window opened"
alive "${pids[0]}" || fail "the first instance died"

# Closing the window the way a person does (Alt+F4: Windows turns it into the same SC_CLOSE as the
# title bar's close button) quits the program. Not "taskkill": it sends WM_CLOSE to every top-level
# window of the process, JUCE's hidden ones included, and now and then the hub never hears it.
xdotool windowfocus --sync "$window" 2>/dev/null || fail "the hub window cannot take the keyboard focus"
xdotool key --clearmodifiers alt+F4
for _ in $(seq 1 150); do alive "${pids[0]}" || break; sleep 0.2; done
alive "${pids[0]}" && fail "the hub did not quit within 30 s of being asked to close"
wait "${pids[0]}"
status=$?
[ "$status" -eq 0 ] || fail "the hub ended with status $status"
[ -z "$(window_ids)" ] || fail "the window is still there after quitting"

echo "1 passed, 0 failed"
