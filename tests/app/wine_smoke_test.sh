#!/usr/bin/env bash
# Starts the real "ZEVRA Hub.exe" under Wine, in a throw-away prefix of its own with the X11
# driver, on the test command's X server, and checks what a person would see: a window titled
# "ZEVRA Hub" with the hub drawn in it, the Library page with the offline fallback product after a
# click on its tab, the disabled DOWNLOAD button's tooltip (a screenshot of each kept), the data
# folders prepared in the Wine user's profile, a second start that hands over and ends, and a
# clean quit on Alt+F4.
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

# The Library page as an offline person sees it: a click on the sidebar's Library tab (y 118..152
# of the 160-wide sidebar) shows the fallback product's card at (20, 20) of the library, which
# starts at (160, 60) of the window. Judged by pixels where the Community page has its picture:
# the card's plain body right of its texts, and its DOWNLOAD button (10 px in from the card's
# sides, 36 high, 10 above the card's bottom at y 460), which offline is disabled and so draws
# only a grey outline, no fill.
library_shot="${ZEVRA_SCREENSHOT_DIR:-$PWD}/wine-hub-library.png"

# Mean and largest saturation, mean lightness and its spread, of a rectangle of the Library
# screenshot given in window coordinates.
region() {
    convert "$library_shot" -crop "${3}x${4}+$(( X + $1 ))+$(( Y + $2 ))" +repage -colorspace HSL \
        -format '%[fx:mean.g] %[fx:maxima.g] %[fx:mean.b] %[fx:standard_deviation.b]' info: 2>/dev/null
}
# The card's body is one flat panel grey (0x444444, lightness 0.267).
card_shown() {
    read -r _ _ body_light body_spread <<<"$(region 380 240 80 160)"
    awk -v l="$body_light" -v d="$body_spread" 'BEGIN { exit !(l > 0.25 && l < 0.285 && d < 0.01) }'
}

xdotool windowfocus --sync "$window" 2>/dev/null || fail "the hub window cannot take the keyboard focus"
eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^[XY]=')"
for attempt in 1 2 3; do
    xdotool mousemove "$(( X + 80 ))" "$(( Y + 135 ))" sleep 0.3 mousedown 1 sleep 0.1 mouseup 1 sleep 0.3
    xdotool mousemove "$(( X + 80 ))" "$(( Y + 600 ))"
    sleep 1.5
    import -window root "$library_shot" 2>/dev/null || fail "no screenshot of the Library page could be taken"
    card_shown && break
    echo "click $attempt on the Library tab showed no product card"
done
echo "screenshot: $library_shot"
card_shown || fail "no product card on the Library page (body lightness $body_light, spread $body_spread)"

read -r fill_sat _ fill_light _ <<<"$(region 200 420 80 24)"
awk -v s="$fill_sat" -v l="$fill_light" 'BEGIN { exit !(s < 0.03 && l > 0.2 && l < 0.33) }' \
    || fail "the fallback card's DOWNLOAD button is not the disabled one (saturation $fill_sat, lightness $fill_light where only the card's grey belongs)"
read -r _ art_max _ _ <<<"$(region 200 90 260 120)"
awk -v m="$art_max" 'BEGIN { exit !(m > 0.8) }' \
    || fail "no product artwork where the fallback card's picture belongs (largest saturation $art_max)"
echo "library: card body lightness $body_light; button area saturation $fill_sat lightness $fill_light; artwork saturation up to $art_max"

# Resting on the disabled button brings up its tooltip ("Offline — downloads unavailable"): a box
# in the tooltip's near-black beside the pointer, where the card is all grey.
xdotool mousemove "$(( X + 290 ))" "$(( Y + 430 ))" sleep 0.2 mousemove "$(( X + 300 ))" "$(( Y + 432 ))"
sleep 2.5
tooltip_shot="${ZEVRA_SCREENSHOT_DIR:-$PWD}/wine-hub-library-tooltip.png"
import -window root "$tooltip_shot" 2>/dev/null || fail "no screenshot of the tooltip could be taken"
dark="$(convert "$tooltip_shot" -crop "360x120+$(( X + 200 ))+$(( Y + 380 ))" +repage -colorspace Gray \
    -threshold 12% -negate -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0)"
[ "$dark" -gt 1000 ] || fail "no tooltip beside the pointer on the disabled DOWNLOAD button ($dark dark pixels)"
echo "screenshot: $tooltip_shot (tooltip: $dark dark pixels)"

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
