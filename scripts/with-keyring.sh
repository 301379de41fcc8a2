#!/usr/bin/env bash
# Inside a private D-Bus session (dbus-run-session): start a gnome-keyring daemon whose "login"
# keyring lives in a throw-away folder and is created and unlocked without any prompt, run the given
# command with ZEVRA_SECRET_SERVICE_AVAILABLE=1, then stop exactly that daemon.
#
# Works as root, without a display and without a user session. When no Secret Service can be set
# up, the command still runs, without ZEVRA_SECRET_SERVICE_AVAILABLE, so the credential tests skip
# and say why; nothing ever falls back to storing a key in the clear.
set -uo pipefail

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    echo "with-keyring.sh: no D-Bus session; run it under dbus-run-session" >&2
    exec "$@"
fi

keyring_home="$(mktemp -d)"
chmod 700 "$keyring_home"
mkdir -p "$keyring_home/data" "$keyring_home/runtime"
chmod 700 "$keyring_home/runtime"

cleanup()
{
    # Stop only the daemon that owns the Secret Service name on this private bus.
    local pid
    pid="$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
           org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null \
           | awk '{print $NF}')"
    if [ -n "$pid" ] && [ "$pid" -gt 1 ] 2>/dev/null; then
        kill "$pid" >/dev/null 2>&1 || true
    fi
    rm -rf "$keyring_home"
}

# The daemon reads these when it starts; the command itself keeps the caller's values. The password
# only protects a keyring that is deleted afterwards; gnome-keyring will not create the default
# collection non-interactively with an empty one.
started=0
if printf '%s' 'zevra-test-keyring' \
       | XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/runtime" \
         gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null 2>&1; then
    # Ready once the daemon owns the Secret Service name and the "default" alias names an unlocked
    # collection (libsecret stores there).
    # NameHasOwner first: a call to the name itself would make the bus start a second daemon with
    # the caller's real keyring folder.
    for _ in $(seq 1 50); do
        owned="$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
                 org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | awk '{print $NF}')"
        if [ "$owned" != "true" ]; then
            sleep 0.1
            continue
        fi
        alias_path="$(dbus-send --session --print-reply=literal --dest=org.freedesktop.secrets \
                      /org/freedesktop/secrets org.freedesktop.Secret.Service.ReadAlias string:default \
                      2>/dev/null | awk '{print $NF}')"
        if [ -n "$alias_path" ] && [ "$alias_path" != "/" ]; then
            locked="$(dbus-send --session --print-reply=literal --dest=org.freedesktop.secrets "$alias_path" \
                      org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Collection string:Locked \
                      2>/dev/null | awk '{print $NF}')"
            if [ "$locked" = "false" ]; then
                started=1
                break
            fi
        fi
        sleep 0.1
    done
fi

if [ "$started" = 1 ]; then
    export ZEVRA_SECRET_SERVICE_AVAILABLE=1
else
    echo "with-keyring.sh: could not start gnome-keyring; Secret Service tests will skip" >&2
    unset ZEVRA_SECRET_SERVICE_AVAILABLE
fi

status=0
"$@" || status=$?

cleanup
exit $status
