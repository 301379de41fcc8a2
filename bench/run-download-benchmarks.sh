#!/usr/bin/env bash
# Measures the hub's download road against the usual tools and prints three ratios
# (tool time / hub time; 1.0 means as fast, the target is at least 0.8):
#   SHA-256 of a 256 MiB file       computeFileSha256    vs  openssl dgst -sha256
#   256 MiB from the loopback server DownloadService      vs  curl -o   (digest checked as a user's is)
#   install of a ~190 MiB ZIP        InstallService       vs  unzip
# Builds a Release folder of its own (build/bench by default, or $ZEVRA_BENCH_BUILD) and makes
# the big files in a scratch folder that is removed afterwards. Each figure is the best of
# $ZEVRA_BENCH_RUNS runs (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${ZEVRA_BENCH_BUILD:-build/bench}"
runs="${ZEVRA_BENCH_RUNS:-3}"

for tool in openssl curl unzip cmake ninja; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

ZEVRA_JOBS="${ZEVRA_JOBS:-2}" bash scripts/build-linux.sh "$build" -DCMAKE_BUILD_TYPE=Release \
    -DZEVRA_BUILD_BENCH=ON -DZEVRA_BUILD_TESTS=OFF -DZEVRA_BUILD_TOOLS=ON >/dev/null

bench="$PWD/$build/bench/downloads/zevra-download-bench"
server_bin="$(find "$PWD/$build/tools" -type f -name zevra-sample-server -perm -u+x | head -n 1)"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/zevra-bench.XXXXXX")"
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# The hub writes its Vault and Products folders under HOME: keep them in the scratch folder.
export HOME="$scratch/home"
unset XDG_DATA_HOME XDG_CONFIG_HOME
mkdir -p "$HOME"

now() { date +%s.%N; }

# Best wall time of $runs runs of a command; "prepare" (a function name or :) runs untimed before each.
best_of() {
    local prepare="$1"; shift
    local best="" start end t
    for _ in $(seq "$runs"); do
        "$prepare"
        start=$(now); "$@" >/dev/null 2>&1; end=$(now)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}

seconds_of() { "$@" | sed -n 's/^seconds=//p' | tail -n 1; }

ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

report() {
    printf '%-10s hub %7.3f s   %-22s %7.3f s   ratio %s x (target >= 0.8)\n' "$1" "$2" "$3" "$4" "$(ratio "$4" "$2")"
}

echo "Making the test files in $scratch ..."
big="$scratch/payload-256MiB.bin"
head -c $((256 * 1024 * 1024)) /dev/urandom > "$big"
zip_package="$scratch/package.zip"
"$bench" make-package "$zip_package" >/dev/null
zip_mib=$(( $(stat -c %s "$zip_package") / 1024 / 1024 ))

# 1. SHA-256
none() { :; }
hub_sha=$(seconds_of "$bench" sha256 "$big" "$runs")
ref_sha=$(best_of none openssl dgst -sha256 "$big")

# 2. Download from the loopback sample server
small="$scratch/payload-16MiB.bin"
head -c $((16 * 1024 * 1024)) "$big" > "$small"
"$server_bin" --port 0 --serve "/payload.bin=$big" --serve "/small.bin=$small" > "$scratch/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -q '^port=' "$scratch/server.log" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^port=//p' "$scratch/server.log")
[ -n "$port" ] || { echo "the sample server did not start" >&2; cat "$scratch/server.log" >&2; exit 1; }
url="http://127.0.0.1:$port/payload.bin"

remove_curl_copy() { rm -f "$scratch/curl-copy.bin"; }
ref_dl=$(best_of remove_curl_copy curl -s -f -o "$scratch/curl-copy.bin" "$url")
# The hub's download is on the disk when it completes (its partial file is flushed with every
# record and at the end); curl -o leaves the bytes in the page cache. For context only.
synced_dl=$(best_of remove_curl_copy sh -c 'curl -s -f -o "$1" "$2" && sync "$1"' sh "$scratch/curl-copy.bin" "$url")
remove_curl_copy
big_sha=$(openssl dgst -sha256 "$big" | sed 's/.*= //')
hub_dl=$(seconds_of "$bench" download "$url" "$runs" "$big_sha")
raw_dl=$(seconds_of "$bench" raw-transfer "$url" "$runs")

# 3. Install of the ZIP package
remove_unzip_copy() { rm -rf "$scratch/unzipped"; }
ref_inst=$(best_of remove_unzip_copy unzip -q -o "$zip_package" -d "$scratch/unzipped")
remove_unzip_copy
hub_inst=$(seconds_of "$bench" install "$zip_package" "$runs")

echo
echo "Best of $runs runs each:"
report "sha256" "$hub_sha" "openssl dgst -sha256" "$ref_sha"
report "download" "$hub_dl" "curl -o" "$ref_dl"
report "install" "$hub_inst" "unzip (${zip_mib} MiB zip)" "$ref_inst"
printf '(the framework download task alone, without the service: %.3f s; curl -o with the file then flushed to disk: %.3f s)\n' "$raw_dl" "$synced_dl"

# Peak memory must not grow with the file: the transfer works in bounded buffers.
if [ -x /usr/bin/time ]; then
    small_sha=$(openssl dgst -sha256 "$small" | sed 's/.*= //')
    peak_big=$( { /usr/bin/time -f 'peak=%M' "$bench" download "$url" 1 "$big_sha" >/dev/null; } 2>&1 | sed -n 's/^peak=//p')
    peak_small=$( { /usr/bin/time -f 'peak=%M' "$bench" download "http://127.0.0.1:$port/small.bin" 1 "$small_sha" >/dev/null; } 2>&1 | sed -n 's/^peak=//p')
    printf 'peak memory: 256 MiB download %d MiB, 16 MiB download %d MiB (ratio %s; flat is about 1.0)\n' \
        $((peak_big / 1024)) $((peak_small / 1024)) "$(ratio "$peak_big" "$peak_small")"
fi

# 4. Bytes sent to finish a 200 MiB download that breaks off, against starting over (the goal is
#    at most 1.05 x the file's size).
resume_file="$scratch/payload-200MiB.bin"
head -c $((200 * 1024 * 1024)) "$big" > "$resume_file"
echo
echo "Bytes sent to finish a 200 MiB download that breaks off (x file size; goal <= 1.05):"
"$bench" resume-bytes "$resume_file" | sed -n 's/^case=//p' | while IFS= read -r line; do
    printf '  %s\n' "$(echo "$line" | sed 's/ hub=/: resumed /; s/ today=/ x   started over /') x"
done
