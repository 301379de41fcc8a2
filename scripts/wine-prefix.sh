#!/usr/bin/env bash
# Wine prefixes for the Windows suite.
#   wine-prefix.sh template              prints this machine's CI-ready template prefix, made once
#   wine-prefix.sh fresh <dir> null|x11  makes <dir> a throw-away copy of it with that graphics driver
#
# The template: no Mono/Gecko installers (WINEDLLOVERRIDES), no crash dialog (a crash would
# otherwise wait for a click until the time limit), and the null graphics driver, without which
# JUCE's hidden message window is never created under a headless run and timers and posted
# messages are silently lost. Programs that show a window need "x11" and an X server instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-env.sh

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

wine_id="$(wine --version 2>/dev/null | tr -c 'A-Za-z0-9.\n' '_' || true)"
[ -n "$wine_id" ] || { echo "wine is not installed: run scripts/setup-windows.sh" >&2; exit 1; }
template="$ZEVRA_MINGW_CACHE/wine-prefix-$wine_id"

make_template() {
    [ -f "$template/.zevra-prefix" ] && return 0
    mkdir -p "$ZEVRA_MINGW_CACHE"
    exec 8>"$ZEVRA_MINGW_CACHE/.wine-lock"
    flock 8
    [ -f "$template/.zevra-prefix" ] && return 0

    local tmp="$template.tmp.$$"
    rm -rf "$tmp"
    echo "Creating the Wine template prefix (about 10 seconds, once per machine)…" >&2
    (
        export WINEPREFIX="$tmp"
        trap 'timeout 20 wineserver -k >/dev/null 2>&1 || true' EXIT
        timeout 300 wineboot --init >/dev/null 2>&1
        timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
        timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
        timeout 60 wineserver -w    # the registry reaches the disk when the server ends
        trap - EXIT
    )
    grep -q '"Graphics"="null"' "$tmp/user.reg" && grep -q '"ShowCrashDialog"=dword:00000000' "$tmp/user.reg" \
        || { echo "The Wine template prefix in $tmp did not take its settings" >&2; exit 1; }
    echo "$wine_id" >"$tmp/.zevra-prefix"
    rm -rf "$template"
    mv "$tmp" "$template"
}

make_fresh() {
    local dest="$1" graphics="$2"
    case "$graphics" in null|x11) ;; *) echo "graphics driver must be null or x11" >&2; exit 2;; esac
    make_template
    if [ -e "$dest" ]; then
        WINEPREFIX="$dest" timeout 20 wineserver -k >/dev/null 2>&1 || true
        rm -rf "$dest"
    fi
    mkdir -p "$(dirname "$dest")"
    # Program files are shared with the template through hard links (Wine never writes them);
    # everything else (registry, user folders, ini files) is a private copy.
    if cp -al "$template" "$dest" 2>/dev/null; then
        find "$dest" -type f ! -iregex '.*\.\(dll\|exe\|sys\|drv\|ocx\|cpl\|acm\|tlb\|ds\|com\|nls\)' -print0 \
            | while IFS= read -r -d '' f; do cp --preserve=all --remove-destination "$template/${f#"$dest"/}" "$f"; done
    else
        rm -rf "$dest"
        cp -a "$template" "$dest"
    fi
    sed -i "s/^\"Graphics\"=\"null\"/\"Graphics\"=\"$graphics\"/" "$dest/user.reg"
}

case "${1:-}" in
    template) make_template; echo "$template" ;;
    fresh) [ $# -eq 3 ] || { echo "usage: wine-prefix.sh fresh <dir> null|x11" >&2; exit 2; }; make_fresh "$2" "$3" ;;
    *) echo "usage: wine-prefix.sh template | fresh <dir> null|x11" >&2; exit 2 ;;
esac
