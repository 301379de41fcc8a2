#!/usr/bin/env bash
# What one Vault promotion costs (journal, payload move, record, commit, each flushed to disk)
# against writing the same bytes plainly, in the same run and on the same file system.
# Builds the Release folder the other benchmarks use (build/bench, or $ZEVRA_BENCH_BUILD).
# ZEVRA_BENCH_FOLDER chooses where the files are written (default: under build/bench, so the
# figure is that of the disk the hub's data would be on, not of a tmpfs).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${ZEVRA_BENCH_BUILD:-build/bench}"
ZEVRA_JOBS="${ZEVRA_JOBS:-2}" bash scripts/build-linux.sh "$build" -DCMAKE_BUILD_TYPE=Release \
    -DZEVRA_BUILD_BENCH=ON -DZEVRA_BUILD_TESTS=OFF -DZEVRA_BUILD_TOOLS=ON >/dev/null

scratch="$(mktemp -d "${ZEVRA_BENCH_FOLDER:-$PWD/$build}/promotion-bench.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
"$PWD/$build/bench/promotion/zevra-promotion-bench" "$scratch" "${ZEVRA_BENCH_ROUNDS:-200}"
