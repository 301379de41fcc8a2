#!/usr/bin/env bash
# make fuzz: builds the libFuzzer programs (clang, AddressSanitizer and UBSan) in build/fuzz and
# runs each harness for FUZZ_SECONDS (default 180), one after the other.
#   FUZZ_SECONDS=600 make fuzz                         longer runs
#   FUZZ_HARNESSES="json_reader broker_request" make fuzz   only some harnesses
# Each run starts from the committed regression inputs (tests/fuzz/corpus/<name>) and from what
# earlier runs found; new interesting inputs are kept in build/fuzz/corpus/<name>, inputs that
# crash or trip a sanitizer in build/fuzz/findings/<name> (copy those into the committed corpus
# once fixed). A summary line per harness gives executions, coverage and findings; the script
# fails when any harness found something.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-180}"
dir="${ZEVRA_FUZZ_BUILD:-build/fuzz}"

if ! command -v clang++ >/dev/null || ! compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
    echo "make fuzz needs clang and its libFuzzer runtime: run scripts/setup-linux.sh" >&2
    exit 1
fi

CC=clang CXX=clang++ ZEVRA_BUILD_TARGET=zevra_fuzzers bash scripts/build-linux.sh "$dir" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DZEVRA_FUZZ=ON -DZEVRA_BUILD_TESTS=OFF -DZEVRA_BUILD_TOOLS=OFF

harnesses="${FUZZ_HARNESSES:-$(ls tests/fuzz/corpus)}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

summary=()
status=0

for name in $harnesses; do
    program="$dir/tests/fuzz/fuzz_$name"
    [ -x "$program" ] || { echo "no harness $name" >&2; status=1; continue; }

    corpus="$dir/corpus/$name"
    findings="$dir/findings/$name"
    log="$dir/logs/$name.log"
    home="$(mktemp -d "${TMPDIR:-/tmp}/zevra-fuzz-home.XXXXXX")"
    mkdir -p "$corpus" "$findings" "$(dirname "$log")"

    echo "== $name: ${seconds} s"
    before=$(find "$findings" -type f | wc -l)

    # The store harnesses write into the hub's folders under this private HOME.
    ZEVRA_FUZZ_HOME="$home" "$program" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "tests/fuzz/corpus/$name" \
        >"$log" 2>&1 || true
    rm -rf "$home"

    after=$(find "$findings" -type f | wc -l)
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
    found=$((after - before))
    [ "$found" -eq 0 ] || status=1
    summary+=("$(printf '%-18s executions %-10s cov %-6s new findings %s' "$name" "${runs:-?}" "${cov:-?}" "$found")")
    tail -n 3 "$log"
done

echo
echo "Fuzzing summary (${seconds} s per harness; logs in $dir/logs, findings in $dir/findings):"
printf '  %s\n' "${summary[@]}"
exit $status
