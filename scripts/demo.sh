#!/usr/bin/env bash
# A demo with no internet: the local sample server publishes the sample manifest and packages on a
# free loopback port, and the hub starts in a throw-away HOME whose settings point the manifest
# address at it, so the whole road works: Library -> DOWNLOAD -> INSTALL -> Open.
# Quitting the hub stops the server and removes the throw-away HOME.
# Usage: demo.sh <hub executable> <sample server executable>
set -euo pipefail

hub="$1"
server="$2"

home="$(mktemp -d -t zevra-demo.XXXXXX)"
server_log="$home/sample-server.log"
server_pid=""

cleanup()
{
    if [ -n "$server_pid" ]; then
        kill -INT "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT INT TERM

"$server" --port 0 >"$server_log" 2>&1 &
server_pid=$!

port=""
for _ in $(seq 1 100); do
    port="$(sed -n 's/^port=\([0-9]*\)$/\1/p' "$server_log" | head -1)"
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$server_log" >&2; echo "the sample server did not start" >&2; exit 1; }
    sleep 0.1
done
[ -n "$port" ] || { echo "the sample server did not report its port" >&2; exit 1; }

data="$home/.config/ZEVRA Hub"
mkdir -p "$data"
chmod 700 "$home/.config" "$data"
printf '{\r\n  "manifestUrl": "http://127.0.0.1:%s/manifest.json"\r\n}\r\n' "$port" >"$data/settings.json"

echo "Sample server: http://127.0.0.1:$port (manifest /manifest.json)"
echo "Throw-away HOME: $home (removed when the hub quits)"
echo "OpenAI endpoint for the key test: http://127.0.0.1:$port/v1/responses (a key beginning with sk-bad is refused)"
if ! command -v wine >/dev/null 2>&1; then
    echo "Note: Open starts the installed Windows program through Wine, which is not installed here."
fi

# The hub runs in the foreground; SIGINT (Ctrl+C) reaches it and it quits cleanly.
unset XDG_DATA_HOME XDG_CONFIG_HOME
# The key flows of the Settings page talk to the sample server's OpenAI endpoint too (any key
# works; one beginning with "sk-bad" is refused), so TEST needs no internet either.
HOME="$home" ZEVRA_HUB_OPENAI_ENDPOINT="http://127.0.0.1:$port/v1/responses" "$hub" || true
