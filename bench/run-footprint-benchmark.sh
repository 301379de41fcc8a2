#!/usr/bin/env bash
# The hub's footprint against the lightest window the framework makes, built in the same tree from
# the same JUCE (bench/footprint/BareWindow.cpp: a DocumentWindow of the hub's default size).
# Both are started alternately $ZEVRA_BENCH_STARTS times (default 9) on one private X server,
# each in a fresh HOME; the hub's manifest comes from the local sample server. Per start:
#   start    exec to the end of the first frame's painting (both print it when
#            ZEVRA_HUB_MARK_FIRST_FRAME is set: the hub's opening page with its cards drawn)
#   resident VmRSS 4 s after exec
#   threads  the process's threads then
#   ticks    CPU clock ticks (user + system) over the next $ZEVRA_BENCH_IDLE_SECONDS (default 10)
# Prints the medians and the hub / bare window ratios.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${ZEVRA_BENCH_BUILD:-build/bench}"
starts="${ZEVRA_BENCH_STARTS:-9}"
idle="${ZEVRA_BENCH_IDLE_SECONDS:-10}"

for tool in Xvfb bc; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

ZEVRA_JOBS="${ZEVRA_JOBS:-2}" bash scripts/build-linux.sh "$build" -DCMAKE_BUILD_TYPE=Release \
    -DZEVRA_BUILD_BENCH=ON -DZEVRA_BUILD_TESTS=OFF -DZEVRA_BUILD_TOOLS=ON >/dev/null

app="$(find "$PWD/$build/src" -type f -name 'ZEVRA Hub' -perm -u+x | head -n 1)"
bare="$PWD/$build/bench/footprint/zevra-bare-window"
server="$PWD/$build/tools/zevra-sample-server/zevra-sample-server"

# The private X server, HOME handling and clean-up of the UI tests.
source tests/support/hub_window.sh
hub_start_display
scratch="$HUB_HOME"
run_pid=""
finish()
{
    [ -n "$run_pid" ] && kill -INT "$run_pid" 2>/dev/null && wait "$run_pid" 2>/dev/null
    hub_cleanup
}
trap finish EXIT
unset XDG_DATA_HOME XDG_CONFIG_HOME
hub_sample_server "$server" || exit 1

ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
status_of() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

# One start: prints "start_ms rss_kib threads ticks".
measure()
{
    local program="$1" home="$2" out="$2/out.log" t0 mark="" rss threads before after
    hub_point_manifest_at_sample_server "$home"
    t0=$(date +%s%N)
    HOME="$home" ZEVRA_HUB_MARK_FIRST_FRAME=1 "$program" >"$out" 2>/dev/null &
    run_pid=$!
    for _ in $(seq 1 2000); do
        mark="$(sed -n 's/^first-frame \([0-9.]*\)$/\1/p' "$out" | head -1)"
        [ -n "$mark" ] && break
        sleep 0.01
    done
    [ -n "$mark" ] || { echo "no first frame from $program" >&2; exit 1; }
    sleep "$(echo "4 - ($(date +%s%N) - $t0) / 1000000000" | bc -l | sed 's/^-.*/0/')"
    rss="$(status_of "$run_pid" VmRSS)"
    threads="$(status_of "$run_pid" Threads)"
    before="$(ticks_of "$run_pid")"
    sleep "$idle"
    after="$(ticks_of "$run_pid")"
    kill -INT "$run_pid"
    wait "$run_pid" 2>/dev/null || true
    run_pid=""
    echo "$(echo "$mark - $t0 / 1000000" | bc -l) $rss $threads $(( after - before ))"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$scratch/hub.txt"
: >"$scratch/bare.txt"
for i in $(seq 1 "$starts"); do
    measure "$bare" "$scratch/bare-$i" >>"$scratch/bare.txt"
    measure "$app" "$scratch/hub-$i" >>"$scratch/hub.txt"
done

column_median() { awk -v c="$2" '{ print $c }' "$1" | median; }

echo "== Footprint against a bare JUCE window (medians of $starts alternate starts) =="
printf '%-22s %12s %12s %8s\n' "" "hub" "bare window" "ratio"
for row in "1:start to first frame (ms)" "2:resident after 4 s (KiB)" "3:threads" "4:CPU ticks idle ${idle} s"; do
    column="${row%%:*}"
    label="${row#*:}"
    hub_value="$(column_median "$scratch/hub.txt" "$column")"
    bare_value="$(column_median "$scratch/bare.txt" "$column")"
    ratio="$(echo "if ($bare_value > 0) $hub_value / $bare_value else 0" | bc -l)"
    printf '%-28s %10.1f %12.1f %7.2fx\n' "$label" "$hub_value" "$bare_value" "$ratio"
done
echo "(goals: start <= 1.5x, resident <= 2x the bare window, 0 idle ticks)"
