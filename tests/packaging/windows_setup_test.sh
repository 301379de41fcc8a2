#!/usr/bin/env bash
# The Windows setup program as a person uses it, under Wine in a fresh prefix of its own with the
# X11 driver on the test command's X server:
#   - a silent install (/S) puts exactly the hub and its uninstaller in
#     %LOCALAPPDATA%\Programs\ZEVRA Hub, a Start-menu shortcut to it, and the uninstall entry
#     (name, the project's version, publisher, icon, uninstall commands) under the user's key;
#   - the installed hub opens its window; an update run while it is open refuses (exit code 2)
#     and leaves it running; after it is closed, the update goes through;
#   - the silent uninstaller removes program, shortcut and entry, and leaves the user's data
#     (%APPDATA%\ZEVRA Hub with settings.json and the Vault, %LOCALAPPDATA%\ZEVRA) as it was.
# Usage: windows_setup_test.sh <setup.exe> <ZEVRA Hub.exe that the setup carries> <expected version>
set -uo pipefail
setup="$1"
hub_exe="$2"
version="$3"
source "$(dirname "${BASH_SOURCE[0]}")/../support/wine_window_prefix.sh"

[ -f "$setup" ] || fail "no setup program at $setup"
wine_window_prefix_start

user="$(id -un)"
profile="$WINEPREFIX/drive_c/users/$user"
install_dir="$profile/AppData/Local/Programs/ZEVRA Hub"
install_dir_win="C:\\users\\$user\\AppData\\Local\\Programs\\ZEVRA Hub"
shortcut="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/ZEVRA Hub.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZEVRA Hub'

# The user's data from an earlier hub: settings, a Vault entry, an installed product.
data="$profile/AppData/Roaming/ZEVRA Hub"
mkdir -p "$data/Vault/zevra-daw" "$profile/AppData/Local/ZEVRA/Products/zevra-daw"
printf '{\r\n  "manifestUrl": "http://127.0.0.1:8765/manifest.json"\r\n}' >"$data/settings.json"
head -c 4096 /dev/urandom >"$data/Vault/zevra-daw/ZEVRA-DAW-1.0.2-win-x64.zip"
printf '{"productId": "zevra-daw"}' >"$data/Vault/zevra-daw/vault.json"
head -c 2048 /dev/urandom >"$profile/AppData/Local/ZEVRA/Products/zevra-daw/ZEVRA DAW.exe"
user_data_sums() {
    (cd "$profile/AppData" && find "Roaming/ZEVRA Hub" "Local/ZEVRA" -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum)
}
planted="$(user_data_sums)"

run_setup() { timeout 180 wine "$setup" /S </dev/null >/dev/null 2>&1; }
reg_value() {   # the data of one value of the uninstall entry, or nothing
    timeout 60 wine reg query "$key" /v "$1" 2>/dev/null </dev/null | tr -d '\r' \
        | awk -v name="$1" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]+/, ""); print; exit }'
}

# --- Silent install ------------------------------------------------------------------------------
run_setup || fail "the silent install ended with status $?"
installed="$(cd "$install_dir" 2>/dev/null && ls -1 | LC_ALL=C sort | tr '\n' '|')"
[ "$installed" = "Uninstall ZEVRA Hub.exe|ZEVRA Hub.exe|" ] || fail "installed files: '$installed'"
cmp -s "$install_dir/ZEVRA Hub.exe" "$hub_exe" || fail "the installed ZEVRA Hub.exe is not the built one"

[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
strings -e l "$shortcut" | grep -qiF "$install_dir_win\\ZEVRA Hub.exe" \
    || strings "$shortcut" | grep -qiF "$install_dir_win\\ZEVRA Hub.exe" \
    || fail "the shortcut does not point at $install_dir_win\\ZEVRA Hub.exe"

while IFS='|' read -r name expected; do
    got="$(reg_value "$name")"
    [ "$got" = "$expected" ] || fail "uninstall entry $name is '$got', expected '$expected'"
done <<TABLE
DisplayName|ZEVRA Hub
DisplayVersion|$version
Publisher|ZEVRA
DisplayIcon|"$install_dir_win\\ZEVRA Hub.exe",0
InstallLocation|$install_dir_win
UninstallString|"$install_dir_win\\Uninstall ZEVRA Hub.exe"
QuietUninstallString|"$install_dir_win\\Uninstall ZEVRA Hub.exe" /S
TABLE
size="$(reg_value EstimatedSize)"
[ "$((size))" -gt 1000 ] 2>/dev/null || fail "EstimatedSize is '$size' (KiB of the installed files)"

# --- The installed hub runs; an update waits for it to close -----------------------------------
timeout 180 wine "$install_dir_win\\ZEVRA Hub.exe" >"$work/app.log" 2>&1 </dev/null & pids+=($!)
hub="${pids[0]}"
window=""
for _ in $(seq 1 300); do
    window="$(xdotool search --onlyvisible --name '^ZEVRA Hub$' 2>/dev/null | head -1)"
    [ -n "$window" ] && break
    alive "$hub" || break
    sleep 0.2
done
[ -n "$window" ] || fail "the installed hub showed no 'ZEVRA Hub' window within 60 s"
[ -f "$data/settings.json" ] || fail "settings.json is gone after the hub started"

run_setup
status=$?
[ "$status" -eq 2 ] || fail "an update while the hub runs ended with status $status, expected 2 (refused)"
alive "$hub" || fail "the update stopped the running hub"
cmp -s "$install_dir/ZEVRA Hub.exe" "$hub_exe" || fail "the refused update changed the installed program"

xdotool windowfocus --sync "$window" 2>/dev/null || fail "the hub window cannot take the keyboard focus"
xdotool key --clearmodifiers alt+F4
for _ in $(seq 1 150); do alive "$hub" || break; sleep 0.2; done
alive "$hub" && fail "the hub did not quit within 30 s of being asked to close"
pids=()

run_setup || fail "the update after closing the hub ended with status $?"
[ "$(reg_value DisplayVersion)" = "$version" ] || fail "DisplayVersion after the update: '$(reg_value DisplayVersion)'"
cmp -s "$install_dir/ZEVRA Hub.exe" "$hub_exe" || fail "the updated program is not the built one"

# --- Silent uninstall ------------------------------------------------------------------------------
before_uninstall="$(user_data_sums)"
# The uninstaller runs from a copy of itself in the temporary folder and returns at once: wait
# until it has finished.
timeout 120 wine "$install_dir_win\\Uninstall ZEVRA Hub.exe" /S </dev/null >/dev/null 2>&1 \
    || fail "the silent uninstall ended with status $?"
for _ in $(seq 1 300); do
    [ ! -e "$install_dir" ] && [ ! -e "$shortcut" ] && [ -z "$(reg_value DisplayName)" ] && break
    sleep 0.2
done
[ ! -e "$install_dir" ] || fail "left in the install folder: $(ls -A "$install_dir" | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is still there"
timeout 60 wine reg query "$key" </dev/null >/dev/null 2>&1 && fail "the uninstall entry is still there"
[ -d "$profile/AppData/Local/Programs" ] || fail "the uninstaller removed the user's Programs folder"
[ "$(user_data_sums)" = "$before_uninstall" ] || { diff <(echo "$before_uninstall") <(user_data_sums); fail "the uninstaller changed the user's data"; }
# comm needs whole lines in order, and md5sum's lines start with the sum, not the path.
missing="$(LC_ALL=C comm -23 <(echo "$planted" | LC_ALL=C sort) <(user_data_sums | LC_ALL=C sort))"
[ -z "$missing" ] || fail "planted user files changed or went away: $missing"

echo "1 passed, 0 failed"
