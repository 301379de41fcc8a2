#!/usr/bin/env bash
# The real hub driven like a person: a private X server and HOME, the manifest address pointing
# at the local sample server, then synthetic clicks on the Library tab, the card's DOWNLOAD button
# and INSTALL, at the coordinates of the layout (sidebar tab 1 at y 118..152; the first card at
# (20, 20) of the library, which starts at (160, 60); its button 10 px in from the card's edges,
# 36 high, 10 above its bottom). The outcome is checked on disk; every state is photographed.
# Usage: library_window_test.sh HUB_APP SAMPLE_SERVER SCREENSHOT_DIR
set -uo pipefail
app="$1"
server="$2"
shots="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/hub_window.sh"
source "$here/../support/sample_server.sh"

fail() { echo "FAIL: $*"; [ -f "$HUB_HOME/app.log" ] && tail -20 "$HUB_HOME/app.log" | sed 's/^/  app: /'; exit 1; }

sample_server_start "$server" || fail "the sample server did not start"
port="$SAMPLE_SERVER_PORT"

data="$HUB_HOME/.config/ZEVRA Hub"
printf '{\r\n  "manifestUrl": "http://127.0.0.1:%s/manifest.json"\r\n}\r\n' "$port" >"$data/settings.json"

hub_start "$app" || fail "the hub did not start"
window="$(hub_window 120)" || fail "no hub window"
sleep 1.5
mkdir -p "$shots"

# The whole private screen (only the hub is on it).
shot() { hub_screen_shot "$1"; }
click() { hub_click "$1" "$2" || fail "the window went away"; }

shot "$shots/window-1-community.png"
click 80 135
shot "$shots/window-2-library.png"

# The first card's primary button: x 190 .. 467 at a window width of 1100, y 414 .. 450. A slow
# build (the thread-checking one) may still be offline, its button disabled, when the first click
# comes: as a person would, click again until the download has started (its Vault folder exists).
started=""
for _ in $(seq 1 12); do
    click 80 135
    click 300 432
    for _ in $(seq 1 50); do
        [ -d "$data/Vault/zevra-daw" ] && { started=1; break; }
        sleep 0.1
    done
    [ -n "$started" ] && break
done
[ -n "$started" ] || fail "DOWNLOAD never started"
installer=""
for _ in $(seq 1 600); do
    installer="$(ls "$data/Vault/zevra-daw/"*.zip 2>/dev/null | head -1)"
    [ -n "$installer" ] && [ -f "$data/Vault/zevra-daw/vault.json" ] && break
    sleep 0.1
done
[ -n "$installer" ] || fail "DOWNLOAD left no installer in the Vault"
sleep 1
shot "$shots/window-3-vaulted.png"

# Under load the card may not read INSTALL yet when the click comes: click again until the
# install record appears (a click on the disabled INSTALLING button does nothing).
record="$data/installed.json"
for _ in $(seq 1 12); do
    click 300 432
    for _ in $(seq 1 100); do
        grep -q '"zevra-daw"' "$record" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '"zevra-daw"' "$record" 2>/dev/null && break
done
grep -q '"zevra-daw"' "$record" 2>/dev/null || fail "INSTALL wrote no install record"
sleep 1
shot "$shots/window-4-installed.png"

exe="$(find "$HUB_HOME/.local/share/ZEVRA/Products/zevra-daw" -iname '*.exe' | head -1)"
[ -n "$exe" ] || fail "no installed executable"

# The product version of the executable's fixed version record (signature 0xFEEF04BD).
version="$(python3 - "$exe" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at < 0:
    sys.exit(1)
ms, ls = struct.unpack_from("<II", data, at + 16)
print(f"{ms >> 16}.{ms & 0xffff}.{ls >> 16}")
PY
)"
[ "$version" = "1.0.2" ] || fail "the installed program reads version '$version', expected 1.0.2"

echo "screenshots: $shots"
echo "1 passed, 0 failed"
