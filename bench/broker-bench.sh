#!/usr/bin/env bash
# 1. Sequential "broker.health" round trips per second through the zevra-broker tool (one process per
#    request, as a DAW script would run it), beside a raw FIFO echo of the same frame (also one
#    process per request) measured in the same run on the same machine. Prints both rates and their
#    ratio.
# 2. Requests per second of "broker.health" and "key.status" with 1, 4 and 16 clients sending at
#    once (threads of one process, one connection per request), against the broker serving 4
#    connections side by side and against the same broker limited to one connection at a time (the
#    serial broker, the reference), both measured in this run. Prints both rates and their ratio.
# Usage: bench/broker-bench.sh [round trips, default 200] [milliseconds per load point, default 3000].
# Builds a Release tree in build/bench.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds="${1:-200}"
load_ms="${2:-3000}"
dir="${ZEVRA_BENCH_BUILD:-build/bench}"

export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEVRA_BUILD_TESTS=OFF -DZEVRA_BUILD_BENCH=ON \
          -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
fi
cmake --build "$dir" --target zevra-broker zevra-broker-bench -j "${ZEVRA_JOBS:-2}" | grep -E "error|FAILED" || true
[ -x "$dir/bench/broker/zevra-broker-bench" ] || { echo "build failed" >&2; exit 1; }

tool="$dir/tools/zevra-broker/zevra-broker"
bench="$dir/bench/broker/zevra-broker-bench"

scratch="$(mktemp -d)"
fifo="$scratch/echo"
host_pid=""; echo_pid=""; load_host_pid=""
cleanup()
{
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
    [ -n "$load_host_pid" ] && kill "$load_host_pid" 2>/dev/null || true
    [ -n "$echo_pid" ] && kill "$echo_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

now() { date +%s.%N; }
rate() { awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%.1f", n / (b - a) }'; }

# The broker, in a throw-away HOME so its descriptor is private to this run.
export HOME="$scratch/home"
mkdir -p "$HOME"
coproc HOST { "$bench" host 2>"$scratch/host.log"; }
host_pid=$HOST_PID
read -r _ <&"${HOST[0]}"

"$tool" --retry 10 health >/dev/null    # warm-up, and proof that the broker answers

start=$(now)
for _ in $(seq "$rounds"); do
    "$tool" health >/dev/null
done
end=$(now)
broker_rate=$(rate "$rounds" "$start" "$end")

"$bench" echo-server "$fifo" > "$scratch/echo.out" &
echo_pid=$!
while [ ! -s "$scratch/echo.out" ]; do sleep 0.05; done
"$bench" echo-client "$fifo"

start=$(now)
for _ in $(seq "$rounds"); do
    "$bench" echo-client "$fifo"
done
end=$(now)
echo_rate=$(rate "$rounds" "$start" "$end")

echo "broker.health through zevra-broker: $broker_rate round trips/s ($rounds sequential runs)"
echo "raw FIFO echo of the same frame:     $echo_rate round trips/s ($rounds sequential runs)"
awk -v a="$broker_rate" -v b="$echo_rate" 'BEGIN { printf "ratio broker/echo:                   %.2f\n", a / b }'

# Concurrent clients: each broker in a HOME of its own, started and stopped around its load points.
eval "exec ${HOST[1]}>&-"
wait "$host_pid" 2>/dev/null || true
host_pid=""
declare -A rates
for connections in 1 4; do
    export HOME="$scratch/home-$connections"
    mkdir -p "$HOME"
    coproc LOADHOST { "$bench" host "$connections" 2>"$scratch/load-host-$connections.log"; }
    load_host_pid=$LOADHOST_PID
    read -r _ <&"${LOADHOST[0]}"
    "$tool" --retry 10 health >/dev/null

    for clients in 1 4 16; do
        for op in broker.health key.status; do
            read -r rate failures < <("$bench" load "$clients" "$load_ms" "$op" || true)
            [ "${failures:-1}" = "0" ] || echo "warning: $failures failed $op requests ($clients clients, $connections connections)" >&2
            rates["$connections,$clients,$op"]="$rate"
        done
    done

    eval "exec ${LOADHOST[1]}>&-"     # the host stops its broker when its input closes
    wait "$load_host_pid" 2>/dev/null || true
    load_host_pid=""
done

echo
printf "%-14s %8s %14s %14s %8s\n" "request" "clients" "serial req/s" "4 conns req/s" "ratio"
for op in broker.health key.status; do
    for clients in 1 4 16; do
        serial="${rates["1,$clients,$op"]}"
        parallel="${rates["4,$clients,$op"]}"
        awk -v o="$op" -v c="$clients" -v s="$serial" -v p="$parallel" \
            'BEGIN { printf "%-14s %8d %14.1f %14.1f %8.2f\n", o, c, s, p, (s > 0 ? p / s : 0) }'
    done
done
