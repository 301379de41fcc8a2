#!/usr/bin/env bash
# The hub's JSON reader (HubJsonReader) against python3's json module, in the same run on the same
# files: about 100 MB of strings, an array of 10^6 elements, and 20000 values nested to the
# reader's depth limit. Time: median of $ZEVRA_BENCH_ROUNDS reads (default 5) of bytes already in
# memory, to a complete value. Memory: peak resident size of a process that loads the file and
# reads it once. Ratios are hub / python3 (below 1: the hub does better).
# Builds the Release folder the other benchmarks use (build/bench, or $ZEVRA_BENCH_BUILD).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${ZEVRA_BENCH_BUILD:-build/bench}"
rounds="${ZEVRA_BENCH_ROUNDS:-5}"
command -v python3 >/dev/null || { echo "missing tool: python3" >&2; exit 1; }

ZEVRA_JOBS="${ZEVRA_JOBS:-2}" ZEVRA_BUILD_TARGET=zevra-json-bench bash scripts/build-linux.sh "$build" \
    -DCMAKE_BUILD_TYPE=Release -DZEVRA_BUILD_BENCH=ON -DZEVRA_BUILD_TESTS=OFF -DZEVRA_BUILD_TOOLS=ON >/dev/null
bench="$PWD/$build/bench/json/zevra-json-bench"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/zevra-json-bench.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
"$bench" make "$scratch"

reference() {
    python3 - "$@" <<'PY'
import json, resource, statistics, sys, time
mode, path = sys.argv[1], sys.argv[2]
data = open(path, "rb").read()
if mode == "peak":
    value = json.loads(data)
    print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
else:
    seconds = []
    for _ in range(int(sys.argv[3])):
        start = time.perf_counter()
        value = json.loads(data)
        seconds.append(time.perf_counter() - start)
        del value
    print("%.4f" % statistics.median(seconds))
PY
}

printf "%-22s %10s %10s %7s %11s %11s %7s\n" document "hub s" "python s" ratio "hub MiB" "python MiB" ratio
for doc in strings array deep; do
    file="$scratch/$doc.json"
    ours_time=$("$bench" time "$file" "$rounds")
    ref_time=$(reference time "$file" "$rounds")
    ours_peak=$("$bench" peak "$file")
    ref_peak=$(reference peak "$file")
    size=$(du -m "$file" | cut -f1)
    awk -v d="$doc ($size MB)" -v a="$ours_time" -v b="$ref_time" -v c="$ours_peak" -v e="$ref_peak" \
        'BEGIN { printf "%-22s %10.3f %10.3f %7.2f %11.1f %11.1f %7.2f\n", d, a, b, a / b, c / 1024, e / 1024, c / e }'
done
