#!/usr/bin/env bash
# Drives the real hub like a person and reports the longest message-thread stall of each action.
# The hub runs with its stall probe on (ZEVRA_HUB_STALL_PROBE: a watchdog thread notes every wait
# of the message thread over 16 ms and writes them at exit) on a private X server, in a fresh HOME,
# with its manifest and OpenAI endpoint on the local sample server and a throw-away keyring
# (scripts/with-keyring.sh on a private D-Bus session). The actions, clicked with xdotool at the
# coordinates of the default 1100 x 720 layout: start (exec to one second after the first frame),
# every page switch, a Library scroll, DOWNLOAD and INSTALL of the first card, SAVE KEY, TEST and
# DELETE on the Settings page. Goal: no stall over 50 ms after the first frame.
# Uses the Release folder of the benchmarks (build/bench or $ZEVRA_BENCH_BUILD).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${ZEVRA_STALL_PROBE_INNER:-}" ]; then
    build="${ZEVRA_BENCH_BUILD:-build/bench}"
    ZEVRA_JOBS="${ZEVRA_JOBS:-2}" bash scripts/build-linux.sh "$build" -DCMAKE_BUILD_TYPE=Release \
        -DZEVRA_BUILD_BENCH=ON -DZEVRA_BUILD_TESTS=OFF -DZEVRA_BUILD_TOOLS=ON >/dev/null
    export ZEVRA_STALL_PROBE_INNER=1 ZEVRA_BENCH_BUILD="$build"
    exec dbus-run-session -- bash scripts/with-keyring.sh bash "$0" "$@"
fi

for tool in xdotool Xvfb; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

build="$ZEVRA_BENCH_BUILD"
app="$(find "$PWD/$build/src" -type f -name 'ZEVRA Hub' -perm -u+x | head -n 1)"
server="$PWD/$build/tools/zevra-sample-server/zevra-sample-server"

source tests/support/hub_window.sh
fail() { echo "FAIL: $*" >&2; exit 1; }
hub_sample_server "$server" || fail "the sample server did not start"
data="$HUB_HOME/.config/ZEVRA Hub"
report="$HUB_HOME/stalls.txt"
actions="$HUB_HOME/actions.txt"
: >"$actions"

now_ms() { date +%s%3N; }
action_start=""
begin() { action_start="$(now_ms)"; }
end() { echo "$1 $action_start $(now_ms)" >>"$actions"; }

export ZEVRA_HUB_STALL_PROBE="$report" ZEVRA_HUB_MARK_FIRST_FRAME=1
export ZEVRA_HUB_OPENAI_ENDPOINT="http://127.0.0.1:$SAMPLE_PORT/v1/responses"
begin
hub_start "$app" || fail "the hub did not start"
first=""
for _ in $(seq 1 2000); do
    first="$(sed -n 's/^first-frame \([0-9]*\).*$/\1/p' "$HUB_HOME/app.log" | head -1)"
    [ -n "$first" ] && break
    sleep 0.01
done
[ -n "$first" ] || fail "no first frame"
window="$(hub_window 60)" || fail "no hub window"
sleep 1
end start

click()
{
    local X Y
    eval "$(xdotool getwindowgeometry --shell "$(hub_window 30)" | grep -E '^[XY]=')"
    xdotool mousemove "$(( X + $1 ))" "$(( Y + $2 ))" sleep 0.1 click 1
}

# Sidebar tabs at x 80: Community y 101, Library 135, Settings 169, About 203.
tab()
{
    begin
    click 80 "$2"
    sleep 1
    end "page $1"
}

tab Library 135
tab Settings 169
tab About 203
tab Community 101
tab Library 135

begin
eval "$(xdotool getwindowgeometry --shell "$(hub_window 30)" | grep -E '^[XY]=')"
xdotool mousemove "$(( X + 500 ))" "$(( Y + 400 ))"
for _ in $(seq 1 12); do xdotool click 5; sleep 0.05; done
for _ in $(seq 1 12); do xdotool click 4; sleep 0.05; done
sleep 0.5
end "library scroll"

begin
started=""
for _ in $(seq 1 10); do
    click 300 432
    for _ in $(seq 1 50); do [ -d "$data/Vault/zevra-daw" ] && { started=1; break; }; sleep 0.1; done
    [ -n "$started" ] && break
done
[ -n "$started" ] || fail "DOWNLOAD never started"
for _ in $(seq 1 600); do
    ls "$data/Vault/zevra-daw/"*.zip >/dev/null 2>&1 && [ -f "$data/Vault/zevra-daw/vault.json" ] && break
    sleep 0.1
done
sleep 1
end download

begin
for _ in $(seq 1 10); do
    click 300 432
    for _ in $(seq 1 100); do grep -q '"zevra-daw"' "$data/installed.json" 2>/dev/null && break; sleep 0.1; done
    grep -q '"zevra-daw"' "$data/installed.json" 2>/dev/null && break
done
grep -q '"zevra-daw"' "$data/installed.json" 2>/dev/null || fail "INSTALL wrote no install record"
sleep 1
end install

tab Settings 169
# The key field (y 121), then SAVE KEY (x 494), TEST (x 630) and DELETE (x 766) on the row at y 158.
click 630 121
xdotool type --delay 5 "sk-bench-0123456789abcdefghijklmnop"
begin; click 494 158; sleep 3; end "save key"
begin; click 630 158; sleep 4; end "test"
begin; click 766 158; sleep 3; end "delete"
tab About 203
tab Community 101

hub_stop INT || fail "the hub did not quit"
[ -f "$report" ] || fail "the hub wrote no stall report"

echo "== Longest message-thread stall per action (probe threshold 16 ms) =="
awk -v first="$first" '
    NR == FNR { if ($0 !~ /^#/ && NF == 2) { n++; duration[n] = $1; start[n] = $2 } next }
    {
        name = $1; for (i = 2; i <= NF - 2; ++i) name = name " " $i
        from = $(NF - 1); to = $NF; longest = 0
        for (i = 1; i <= n; ++i) if (start[i] >= from && start[i] <= to && duration[i] > longest) longest = duration[i]
        printf "%-16s %8.1f ms\n", name, longest
    }
    END {
        after = 0
        for (i = 1; i <= n; ++i) if (start[i] > first && duration[i] > after) after = duration[i]
        printf "%-16s %8.1f ms   (goal: <= 50 ms)\n", "after 1st frame", after
    }' "$report" "$actions"
