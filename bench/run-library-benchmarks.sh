#!/usr/bin/env bash
# Measures the library page against references taken in the same run:
#   LibraryPage::libraryChanged (rebuild of the product instances, ProductGrid::setProducts and
#     the page's layout) for 20, 200 and 2000 products
#     (a quarter vaulted, a tenth installed), as a median and in 60 Hz frames (16.7 ms);
#   one download progress report, against a full rebuild of 200 products;
#   start to the first shown window of the hub, median of $ZEVRA_BENCH_STARTS starts (default 5),
#     against ImageMagick's `display` opening a window on the same X server.
# Builds the Release folder of the benchmarks (build/bench or $ZEVRA_BENCH_BUILD); needs an X
# server (runs itself under xvfb-run when DISPLAY is not set).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi

build="${ZEVRA_BENCH_BUILD:-build/bench}"
starts="${ZEVRA_BENCH_STARTS:-5}"

for tool in xdotool display bc; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

ZEVRA_JOBS="${ZEVRA_JOBS:-2}" bash scripts/build-linux.sh "$build" -DCMAKE_BUILD_TYPE=Release \
    -DZEVRA_BUILD_BENCH=ON -DZEVRA_BUILD_TESTS=OFF -DZEVRA_BUILD_TOOLS=ON >/dev/null

bench="$PWD/$build/bench/library/zevra-library-bench"
app="$(find "$PWD/$build/src" -type f -name 'ZEVRA Hub' -perm -u+x | head -n 1)"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/zevra-library-bench.XXXXXX")"
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
unset XDG_DATA_HOME XDG_CONFIG_HOME

echo "== libraryChanged: rebuild of the instances + setProducts + layout (median of 15) =="
HOME="$scratch/rebuild" bash -c 'mkdir -p "$HOME" && "$0" rebuild' "$bench"
echo
echo "== One download progress report (median of 15 x 100 reports) =="
HOME="$scratch/progress" bash -c 'mkdir -p "$HOME" && "$0" progress' "$bench"
echo

now() { date +%s.%N; }

# Seconds from starting the command until a visible window of that name appears: the hub's found
# by its process id, ImageMagick's by name alone (it sets no process id on its window; this X
# server is the script's own). Both end on SIGTERM (display ignores SIGINT).
time_to_window() {
    local name="$1" match_pid="$2"; shift 2
    local start end
    start=$(now)
    "$@" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 600); do
        if [ "$match_pid" = yes ]; then
            xdotool search --onlyvisible --pid "$pid" --name "$name" >/dev/null 2>&1 && break
        else
            xdotool search --onlyvisible --name "$name" >/dev/null 2>&1 && break
        fi
        sleep 0.01
    done
    end=$(now)
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    echo "$end - $start" | bc -l
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

hub_times=()
ref_times=()
for i in $(seq 1 "$starts"); do
    home="$scratch/start-$i"
    mkdir -p "$home"
    hub_times+=("$(HOME="$home" time_to_window '^ZEVRA Hub$' yes "$app")")
    ref_times+=("$(time_to_window '^ImageMagick: ' no display -size 64x64 xc:black)")
done

hub_median=$(printf '%s\n' "${hub_times[@]}" | median)
ref_median=$(printf '%s\n' "${ref_times[@]}" | median)
echo "== Start to the first shown window (median of $starts starts) =="
printf 'hub %.3f s   ImageMagick display %.3f s   hub / reference = %.2f x\n' \
    "$hub_median" "$ref_median" "$(echo "$hub_median / $ref_median" | bc -l)"
