#!/usr/bin/env bash
# The Debian package as Debian, apt, dpkg and a desktop see it:
#   - its control data: name, the project's version, the architecture, no maintainer scripts, and
#     dependencies that name the package of every shared library the program needs;
#   - lintian finds no error and no warning (the package needs no overrides; one added later must
#     say in a comment why the warning does not apply);
#   - the desktop entry and the AppStream metainfo validate, and agree with the program and icons;
#   - apt on this machine can resolve it (simulated "apt install ./file.deb", nothing changed);
#   - dpkg installs it into a throw-away root (its own database; the machine's is never touched),
#     where the files on disk, dpkg's record of them and the list below are the same, the icons
#     have their folder's size, and the installed program opens its window under the test's X
#     server with a private HOME; an older version is replaced cleanly by this one; removal
#     leaves nothing behind.
# Usage: deb_package_test.sh <package.deb> <expected version>
# Without the package file the test skips (exit 77), unless ZEVRA_REQUIRE_PACKAGES=1 ("make test").
set -uo pipefail
deb="$(readlink -f "$1")"
version="$2"
work="$(mktemp -d)"
pids=()

cleanup() {
    for p in "${pids[@]}"; do kill -INT "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do timeout 10 tail --pid="$p" -f /dev/null 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

if [ ! -f "$deb" ]; then
    [ "${ZEVRA_REQUIRE_PACKAGES:-0}" = 1 ] && fail "no package at $deb (make package-deb builds it)"
    echo "SKIP: no package at $deb (make package-deb builds it)"
    exit 77
fi

app_id=com.zevra.hub
icon_sizes=(16 22 24 32 48 64 128 256)
expected_files=(
    /usr/bin/zevra-hub
    /usr/share/applications/$app_id.desktop
    /usr/share/doc/zevra-hub/changelog.gz
    /usr/share/doc/zevra-hub/copyright
    /usr/share/man/man1/zevra-hub.1.gz
    /usr/share/metainfo/$app_id.metainfo.xml
)
for s in "${icon_sizes[@]}"; do expected_files+=("/usr/share/icons/hicolor/${s}x${s}/apps/$app_id.png"); done
expected="$(printf '%s\n' "${expected_files[@]}" | LC_ALL=C sort)"

# --- Control data ---------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zevra-hub ] || fail "package name is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "package version is '$(field Version)', the project's is $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture is '$(field Architecture)'"
[ "$(field Installed-Size)" -gt 0 ] 2>/dev/null || fail "no Installed-Size"

control_members="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | LC_ALL=C sort | tr '\n' ' ')"
[ "$control_members" = "control md5sums " ] \
    || fail "control members are '$control_members': triggers of the desktop, icon and manual-page packages do the work, no maintainer scripts"

mkdir -p "$work/x"
dpkg-deb -x "$deb" "$work/x" || fail "dpkg-deb -x failed"
depends="$(field Depends)"
echo "Depends: $depends"
depends_names="$(echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')"
in_depends() { grep -qx "$1" <<<"$depends_names"; }
# Every library the program loads must come from a package the dependencies name.
needed="$(readelf -d "$work/x/usr/bin/zevra-hub" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
[ -n "$needed" ] || fail "readelf found no NEEDED libraries in usr/bin/zevra-hub"
for lib in $needed; do
    path="$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64/ {print $NF; exit}')"
    [ -n "$path" ] || fail "$lib is not installed here"
    owner="$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -1 | cut -d: -f1)"
    [ -n "$owner" ] || owner="$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1)"
    [ -n "$owner" ] || fail "no package owns $path"
    in_depends "$owner" || fail "$lib comes from $owner, which the dependencies do not name"
done

dpkg-deb -c "$deb" | awk '{print $2}' | grep -vqx 'root/root' && fail "files in the package not owned by root/root"
mode="$(dpkg-deb -c "$deb" | awk '$NF == "./usr/bin/zevra-hub" {print $1}')"
[ "$mode" = "-rwxr-xr-x" ] || fail "usr/bin/zevra-hub has mode $mode"
file "$work/x/usr/bin/zevra-hub" | grep -q ', stripped' || fail "the program is not stripped"

# --- lintian, desktop entry, metainfo ----------------------------------------------------------
lintian_out="$(lintian --fail-on error,warning --display-info "$deb" 2>&1)" \
    || { echo "$lintian_out"; fail "lintian reports errors or warnings"; }
[ -n "$lintian_out" ] && echo "lintian (information only):" && echo "$lintian_out" | sed 's/^/  /'

desktop="$work/x/usr/share/applications/$app_id.desktop"
out="$(desktop-file-validate "$desktop" 2>&1)"
[ -z "$out" ] || { echo "$out"; fail "desktop-file-validate complains"; }
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Exec)" = zevra-hub ] || fail "Exec is '$(entry Exec)'"
[ "$(entry Icon)" = "$app_id" ] || fail "Icon is '$(entry Icon)'"
[ "$(entry Name)" = "ZEVRA Hub" ] || fail "Name is '$(entry Name)'"

metainfo="$work/x/usr/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate complains"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "the metainfo names another desktop entry"

zcat "$work/x/usr/share/doc/zevra-hub/changelog.gz" | head -1 | grep -q "^zevra-hub ($version) " \
    || fail "the changelog's newest entry is not $version"

# --- apt would install it here ------------------------------------------------------------------
apt_out="$(apt-get install --simulate -o Debug::NoLocking=1 "$deb" 2>&1)" \
    || { echo "$apt_out"; fail "apt cannot install the package on this machine"; }
echo "$apt_out" | grep -q "^Inst zevra-hub " || echo "$apt_out" | grep -q "zevra-hub is already the newest" \
    || { echo "$apt_out"; fail "apt's simulation does not install zevra-hub"; }

# --- dpkg in a throw-away root ---------------------------------------------------------------
root="$work/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status" "$admin/available"
# The root holds no other package, hence --force-depends; nothing runs inside it (no scripts).
rdpkg() { dpkg --root="$root" --log="$work/dpkg.log" --force-depends --force-not-root "$@"; }
status_of() { dpkg-query --admindir="$admin" -W -f='${db:Status-Status} ${Version}' zevra-hub 2>/dev/null; }
on_disk() { (cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print | sed 's|^\.||' | LC_ALL=C sort); }

# An older version first, so that installing this one is an update over it.
mkdir -p "$work/older"
dpkg-deb -R "$deb" "$work/older/tree" || fail "dpkg-deb -R failed"
sed -i "s/^Version: .*/Version: 0.0.1/" "$work/older/tree/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/older/tree" "$work/older/zevra-hub-older.deb" >/dev/null || fail "could not make the older package"
rdpkg -i "$work/older/zevra-hub-older.deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "dpkg could not install the older package"; }
[ "$(status_of)" = "installed 0.0.1" ] || fail "older package status: $(status_of)"

rdpkg -i "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "dpkg could not install the package over the older one"; }
[ "$(status_of)" = "installed $version" ] || fail "status after the update: $(status_of)"

listed="$(dpkg-query --admindir="$admin" -L zevra-hub | while read -r p; do [ -d "$root$p" ] || echo "$p"; done | LC_ALL=C sort)"
[ "$listed" = "$expected" ] || { diff <(echo "$expected") <(echo "$listed"); fail "dpkg's file list differs from the expected one"; }
[ "$(on_disk)" = "$expected" ] || { diff <(echo "$expected") <(on_disk); fail "the files on disk differ from the expected list"; }

for s in "${icon_sizes[@]}"; do
    got="$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${s}x${s}/apps/$app_id.png" 2>/dev/null)"
    [ "$got" = "${s}x${s}" ] || fail "the ${s}x${s} icon is '$got'"
done

# --- The installed program opens its window ------------------------------------------------------
[ -n "${DISPLAY:-}" ] || fail "no X server: run under xvfb-run (scripts/run-linux-tests.sh does)"
home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME= "$root/usr/bin/zevra-hub" >"$work/app.log" 2>&1 & pids+=($!)
pid="${pids[0]}"
window=""
for _ in $(seq 1 150); do
    window="$(xdotool search --pid "$pid" --onlyvisible --name '^ZEVRA Hub$' 2>/dev/null | head -1)"
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
[ -n "$window" ] || { cat "$work/app.log"; fail "the installed program showed no 'ZEVRA Hub' window within 30 s"; }
# Libraries the program opened itself (JUCE loads the X11 ones with dlopen, invisible to
# dpkg-shlibdeps) must come from packages the dependencies name too.
for lib in $(grep -oE '/[^ ]*/libX(11|ext|cursor|inerama|render|randr)\.so[.0-9]*$' "/proc/$pid/maps" | sort -u); do
    owner="$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -1 | cut -d: -f1)"
    [ -n "$owner" ] || fail "no package owns $lib, which the running program loaded"
    in_depends "$owner" || fail "the running program loaded $lib from $owner, which the dependencies do not name"
    loaded_x=1
done
[ "${loaded_x:-0}" = 1 ] || fail "the running program has no X11 library loaded: is /proc/$pid/maps readable?"
# The desktop matches the window to its entry (and icon) by the window's class.
wm_class="$(xprop -id "$window" WM_CLASS 2>/dev/null)"
echo "$wm_class" | grep -qF "\"$(entry StartupWMClass)\"" || fail "window class $wm_class does not match StartupWMClass=$(entry StartupWMClass)"
[ -d "$home/.config/ZEVRA Hub/Vault" ] || fail "the installed program did not prepare its data folder in HOME"
kill -INT "$pid"
timeout 20 tail --pid="$pid" -f /dev/null || fail "the program did not quit on SIGINT"
pids=()

# --- Removal leaves nothing ----------------------------------------------------------------------
rdpkg --purge zevra-hub >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg could not remove the package"; }
[ -z "$(status_of | grep installed)" ] || fail "still installed after removal: $(status_of)"
left="$(cd "$root" && find . -mindepth 1 | grep -vE '^\./var(/lib(/dpkg(/.*)?)?)?$')"
[ -z "$left" ] || fail "left after removal: $left"
[ -z "$(ls "$admin/info" | grep zevra-hub)" ] || fail "dpkg's records of the package remain: $(ls "$admin/info")"
[ -f "$home/.config/ZEVRA Hub/settings.json" ] || [ -d "$home/.config/ZEVRA Hub/Vault" ] \
    || fail "the user's hub data folder went away with the package"

echo "1 passed, 0 failed"
