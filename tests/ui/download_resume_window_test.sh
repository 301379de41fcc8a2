#!/usr/bin/env bash
# A download that survives the hub being killed: the real hub, pointed at the local sample server
# that publishes a large installer slowly, starts the download from the card (as in
# library_window_test.sh: Library tab, then the first card's primary button), is killed with
# SIGKILL in the middle, and is started again. The partial download must still be there, the
# card must offer to resume it, and pressing that continues with a Range request; the installer in
# the Vault must be byte-identical to the published one. Every state is photographed.
# Usage: download_resume_window_test.sh HUB_APP SAMPLE_SERVER SCREENSHOT_DIR
set -uo pipefail
app="$1"
server="$2"
shots="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/hub_window.sh"
source "$here/../support/sample_server.sh"

fail() { echo "FAIL: $*"; [ -f "$HUB_HOME/app.log" ] && tail -20 "$HUB_HOME/app.log" | sed 's/^/  app: /'; exit 1; }

hub_prepare_home
files="$HUB_HOME/published"
mkdir -p "$files"
# 48 MiB sent in 256 KiB pieces 40 ms apart: about 8 s, long enough to be cut in the middle.
head -c $((48 * 1024 * 1024)) /dev/urandom >"$files/ZEVRA-DAW-1.0.2-win-x64.zip"
digest="$(sha256sum "$files/ZEVRA-DAW-1.0.2-win-x64.zip" | cut -d' ' -f1)"
touch "$files/manifest.json"

cd "$files" || fail "no folder for the published files"
sample_server_start "$server" --pace 40 --log-requests \
    --serve /big/ZEVRA-DAW-1.0.2-win-x64.zip=ZEVRA-DAW-1.0.2-win-x64.zip \
    --serve /resume-manifest.json=manifest.json || fail "the sample server did not start"
port="$SAMPLE_SERVER_PORT"
cd - >/dev/null || exit 1

# The sample manifest, with the Windows installer replaced by the large one (served from disk, so
# it may be written now that the port is known).
"$server" --write "$HUB_HOME/samples" >/dev/null || fail "the sample manifest could not be written"
python3 - "$HUB_HOME/samples/manifest.json" "$files/manifest.json" "$port" "$digest" <<'PY' || fail "manifest"
import json, sys
manifest = json.load(open(sys.argv[1]))
for product in manifest["products"]:
    if product["id"] == "zevra-daw":
        product["platforms"]["win"] = {"url": f"http://127.0.0.1:{sys.argv[3]}/big/ZEVRA-DAW-1.0.2-win-x64.zip",
                                       "sha256": sys.argv[4], "sizeBytes": 48 * 1024 * 1024}
json.dump(manifest, open(sys.argv[2], "w"), indent=1)
PY

data="$HUB_HOME/.config/ZEVRA Hub"
printf '{\r\n  "manifestUrl": "http://127.0.0.1:%s/resume-manifest.json"\r\n}\r\n' "$port" >"$data/settings.json"
mkdir -p "$shots"
shot() { hub_screen_shot "$1"; }
click() { hub_click "$1" "$2" || fail "the window went away"; }

folder="$data/Vault/zevra-daw"
part="$folder/ZEVRA-DAW-1.0.2-win-x64.zip.part"
record="$part.json"

# Presses the first card's primary button until the condition holds (a slow build may still be
# offline, its button disabled, when the first click comes).
press_until()
{
    local _
    for _ in $(seq 1 12); do
        click 80 135
        click 300 432
        for _ in $(seq 1 50); do
            eval "$1" && return 0
            sleep 0.1
        done
    done
    return 1
}

# 1. Start the download and kill the hub once a record vouches for part of it.
hub_start "$app" || fail "the hub did not start"
hub_window 120 >/dev/null || fail "no hub window"
sleep 1.5
press_until '[ -d "$folder" ]' || fail "DOWNLOAD never started"
for _ in $(seq 1 300); do
    [ -f "$record" ] && break
    sleep 0.05
done
[ -f "$record" ] || fail "no record of the partial download appeared"
shot "$shots/resume-1-downloading.png"
kill -KILL "$HUB_PID"
wait "$HUB_PID" 2>/dev/null
HUB_PID=""
[ -f "$part" ] || fail "the partial download is gone after the kill"
kept="$(stat -c %s "$part")"
[ ! -f "$folder/ZEVRA-DAW-1.0.2-win-x64.zip" ] || fail "the download finished before the kill; nothing was tested"
requests_before="$(grep -c 'request GET /big/' "$HUB_HOME/server.log")"

# 2. Start again: recovery keeps the partial, the card offers to resume it.
hub_start "$app" || fail "the hub did not start again"
hub_window 120 >/dev/null || fail "no hub window after the restart"
sleep 1.5
click 80 135
sleep 1
shot "$shots/resume-2-after-restart.png"
[ -f "$part" ] && [ -f "$record" ] || fail "the restart removed the partial download or its record"

# 3. Press it: the transfer continues where the record says and the result is the published file.
press_until '[ "$(grep -c "request GET /big/" "$HUB_HOME/server.log")" -gt "$requests_before" ]' \
    || fail "pressing the card's button started nothing"
installer="$folder/ZEVRA-DAW-1.0.2-win-x64.zip"
for _ in $(seq 1 600); do
    [ -f "$installer" ] && [ -f "$folder/vault.json" ] && break
    sleep 0.1
done
[ -f "$installer" ] || fail "the resumed download left no installer in the Vault"
sleep 1
shot "$shots/resume-3-vaulted.png"

cmp -s "$installer" "$files/ZEVRA-DAW-1.0.2-win-x64.zip" || fail "the resumed installer differs from the published one"
[ ! -e "$part" ] && [ ! -e "$record" ] || fail "the partial download or its record was left behind"
grep 'request GET /big/' "$HUB_HOME/server.log" | tail -n +"$((requests_before + 1))" | grep -q 'Range: bytes=' \
    || fail "the download after the restart did not continue with a Range request (kept $kept bytes)"

echo "kept $kept bytes across the kill; screenshots: $shots"
echo "1 passed, 0 failed"
