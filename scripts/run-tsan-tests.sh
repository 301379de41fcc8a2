#!/usr/bin/env bash
# Runs the Linux suite built with ThreadSanitizer (build/tsan) the way CI does. Extra arguments go
# to ctest (for example -R DownloadService).
#
# gcc 12's ThreadSanitizer expects the memory layout of older kernels: with the wider address
# randomisation of newer ones it stops at once with "FATAL: ThreadSanitizer: unexpected memory
# mapping". The suite therefore runs with address randomisation turned off for its processes
# (setarch -R, inherited by every child) whenever that is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${ZEVRA_TSAN_BUILD:-build/tsan}"

# A report fails the test that shows it (exit code 66). Only races entirely inside GLib/GIO are
# suppressed; see the file for why.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=0 second_deadlock_stack=1 history_size=4 suppressions=$PWD/tests/tsan/suppressions.txt}"

runner=()
probe="$(ls "$dir"/tests/zevra_core_tests 2>/dev/null || true)"
if [ -n "$probe" ] && ! "$probe" --gtest_list_tests >/dev/null 2>&1; then
    if setarch "$(uname -m)" -R "$probe" --gtest_list_tests >/dev/null 2>&1; then
        runner=(setarch "$(uname -m)" -R)
    else
        echo "The ThreadSanitizer build cannot start its test programs, even without address randomisation:" >&2
        "$probe" --gtest_list_tests 2>&1 | tail -n 5 >&2 || true
        exit 1
    fi
fi

ZEVRA_TEST_BUILD="$dir" exec "${runner[@]}" bash scripts/run-linux-tests.sh "$@"
