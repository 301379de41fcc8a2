#!/usr/bin/env bash
# Inside a private D-Bus session: start a gnome-keyring daemon with an unlocked "login" keyring in
# a throw-away folder, run the given command, then stop the daemon.
set -euo pipefail

keyring_home="$(mktemp -d)"
export XDG_DATA_HOME="$keyring_home/data"
mkdir -p "$XDG_DATA_HOME"

# Unlock (and create) the default keyring with an empty password read from standard input.
eval "$(printf '' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)" || true
export ZEVRA_SECRET_SERVICE_AVAILABLE=1
unset XDG_DATA_HOME

status=0
"$@" || status=$?

[ -n "${GNOME_KEYRING_CONTROL:-}" ] && pkill -u "$(id -u)" -f "gnome-keyring-daemon" >/dev/null 2>&1 || true
rm -rf "$keyring_home"
exit $status
